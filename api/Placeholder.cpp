// Placeholder translation unit until the exports land.
