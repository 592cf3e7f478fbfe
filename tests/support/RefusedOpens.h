// RefusedOpens.h - the calls of an open export that must be refused: a null
// context, null parameters, or a context that already holds an object of
// any kind. Shared by the tests of the talk and record opens.
#pragma once

#include <array>

#include "api/ContextObject.h"

namespace refusedopens {

// An object of another kind, as another export would have stored it.
struct ForeignObject : ry::MarkedObject {
    explicit ForeignObject(ry::ObjectKind kind) : MarkedObject(kind) {}
};

struct Case {
    const char *name;
    bool nullContext;
    bool nullParams;
    ry::MarkedObject *held;  // what the context holds before the open
};

// The cases, with the objects the contexts hold; not copyable, since the
// cases point into it.
class Cases {
public:
    Cases() = default;
    Cases(const Cases &) = delete;
    Cases &operator=(const Cases &) = delete;

    const std::array<Case, 5> &all() const { return cases_; }

private:
    ForeignObject display_{ry::ObjectKind::Display};
    ForeignObject talk_{ry::ObjectKind::Talk};
    ForeignObject record_{ry::ObjectKind::Record};
    std::array<Case, 5> cases_{{
        {"null context", true, false, nullptr},
        {"null parameters", false, true, nullptr},
        {"context holds a display", false, false, &display_},
        {"context holds a talk object", false, false, &talk_},
        {"context holds a record object", false, false, &record_},
    }};
};

}  // namespace refusedopens
