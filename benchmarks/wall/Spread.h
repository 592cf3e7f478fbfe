// Spread.h - a figure's least, median and largest value over a benchmark's
// runs, printed as min/median/max.
#pragma once

#include <algorithm>
#include <cstdio>
#include <vector>

struct Spread {
    double min, median, max;
};

inline Spread spread(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return {values.front(), values[values.size() / 2], values.back()};
}

// Prints " NAME min/median/max" of one field of the runs' results.
template <class Result>
void printSpread(const char *name, const std::vector<Result> &results, double Result::*field,
                 double scale = 1) {
    std::vector<double> values;
    for (const Result &r : results)
        values.push_back(r.*field * scale);
    const Spread s = spread(values);
    std::printf(" %s %.3f/%.3f/%.3f", name, s.min, s.median, s.max);
}
