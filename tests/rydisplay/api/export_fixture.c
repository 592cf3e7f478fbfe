/* A DLL whose export table the export check must refuse: a __stdcall name
 * exported without a module-definition file (decorated on 32-bit Windows)
 * and a name that is not in the list the check is given. */
#include <stdint.h>

__declspec(dllexport) int32_t __stdcall Foo(int32_t value) { return value; }
__declspec(dllexport) int32_t Extra(void) { return 0; }
