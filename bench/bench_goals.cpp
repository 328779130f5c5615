/*
 * Builds goal rows as values and publishes each one as text in Google Benchmark's custom context.
 * ratio, realTime and counter create a Goal without a limit, atMost returns a copy that carries
 * one, and the Goals constructor renders the rows with text() and registers them. The context has
 * to be filled before the benchmarks run, because reporters write it ahead of the results.
 */
#include "bench_goals.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace varnel::bench {

namespace {

std::string number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

} // namespace

std::string Figure::text() const
{
    return counter.empty() ? benchmark : benchmark + "[" + counter + "]";
}

Goal::Goal(Figure ours, Figure baseline, bool hasBaseline)
    : m_ours(std::move(ours)), m_baseline(std::move(baseline)), m_hasBaseline(hasBaseline)
{}

Goal Goal::atMost(double limit) const
{
    Goal goal = *this;
    goal.m_limit = number(limit);
    return goal;
}

Goal Goal::atMost(std::chrono::nanoseconds limit) const
{
    const double ns = double(limit.count());
    Goal goal = *this;
    // Picks the largest unit that leaves at least 1: 50 ms arrives as 5e7 ns, misses 1e9, passes
    // 1e6 and becomes "50 ms".
    if (ns >= 1e9)
        goal.m_limit = number(ns / 1e9) + " s";
    else if (ns >= 1e6)
        goal.m_limit = number(ns / 1e6) + " ms";
    else if (ns >= 1e3)
        goal.m_limit = number(ns / 1e3) + " us";
    else
        goal.m_limit = number(ns) + " ns";
    return goal;
}

std::string Goal::text() const
{
    std::string text = m_ours.text();
    if (m_hasBaseline)
        text += " / " + m_baseline.text();
    // A limit of zero is the text "0", so only a goal without atMost is empty here.
    if (!m_limit.empty())
        text += " <= " + m_limit;
    return text;
}

Goal ratio(Figure ours, Figure baseline)
{
    return Goal(std::move(ours), std::move(baseline), true);
}

Goal realTime(std::string benchmark)
{
    return Goal(Figure(std::move(benchmark)), Figure(std::string()), false);
}

Goal counter(std::string benchmark, std::string name)
{
    return Goal(Figure(std::move(benchmark), std::move(name)), Figure(std::string()), false);
}

Goals::Goals(std::initializer_list<Goal> goals)
{
    // Numbered across every Goals object of the program, so the table keeps the declared order.
    static int declared = 0;
    for (const Goal& goal : goals) {
        char key[32];
        // Padding keeps the keys in declared order when they are sorted as text, 002 before 010,
        // up to 999.
        std::snprintf(key, sizeof key, "varnel goal %03d", ++declared);
        benchmark::AddCustomContext(key, goal.text());
    }
}

} // namespace varnel::bench
