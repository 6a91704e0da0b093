#pragma once
// What the benchmarks share: rounds of paired samples reported as min and
// median, a ratio printed beside its goal, and the process's peak memory.
// The machines are shared, so each figure is taken over several interleaved
// rounds and the ratio is formed round by round, never from two best-ofs
// taken at different moments.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zz::bench
{

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

// Times one call in seconds.
template <class F>
double timed(F &&f)
{
    const auto t0 = Clock::now();
    f();
    return seconds(t0, Clock::now());
}

class Samples
{
public:
    void add(double v) { m_v.push_back(v); }
    bool empty() const { return m_v.empty(); }
    double min() const { return m_v.empty() ? 0 : *std::min_element(m_v.begin(), m_v.end()); }
    double median() const
    {
        if (m_v.empty())
            return 0;
        std::vector<double> s = m_v;
        std::sort(s.begin(), s.end());
        const size_t n = s.size();
        return n % 2 ? s[n / 2] : (s[n / 2 - 1] + s[n / 2]) / 2;
    }
    size_t size() const { return m_v.size(); }

private:
    std::vector<double> m_v;
};

// "<what> <min> s / <median> s" for a time in seconds.
inline void printTime(const char *what, const Samples &s)
{
    std::printf("  %-44s min %8.3f s  median %8.3f s\n", what, s.min(), s.median());
}

// The same in milliseconds, for figures of a few.
inline void printMs(const char *what, const Samples &s)
{
    std::printf("  %-44s min %8.2f ms  median %8.2f ms\n", what, s.min() * 1e3, s.median() * 1e3);
}

// The ratio's min and median beside its goal; "met" judges the median.
inline void printRatio(const char *what, const Samples &r, double goal)
{
    std::printf("  %-44s min %6.2fx  median %6.2fx  (goal <= %.1fx: %s)\n", what, r.min(), r.median(), goal,
        r.median() <= goal ? "met" : "NOT met");
}

// Rounds of a full-size run: ZZ_BENCH_ROUNDS, else `fallback`; tiny runs once.
inline int rounds(bool tiny, int fallback)
{
    if (tiny)
        return 1;
    const char *e = std::getenv("ZZ_BENCH_ROUNDS");
    const int n = e ? std::atoi(e) : 0;
    return n > 0 ? n : fallback;
}

// A field of /proc/self/status in KiB ("VmHWM", "VmRSS"); 0 when absent.
inline long statusKb(const char *field)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::atol(line.c_str() + n + 1);
    return 0;
}

// The peak resident memory so far (VmHWM), in MB.
inline double peakMemoryMb()
{
    long kb = statusKb("VmHWM");
    if (kb == 0) {
        rusage u {};
        getrusage(RUSAGE_SELF, &u);
        kb = u.ru_maxrss;
    }
    return kb / 1024.0;
}

// Starts a new peak at the present resident size, so that each size of a
// run reports its own peak; false where the kernel does not offer it.
inline bool resetPeakMemory()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return bool(out);
}

// The process's processor time (all threads, user + system) in seconds.
inline double cpuSeconds()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The load average of the last minute, to tell a quiet run from a busy one.
inline void printLoad()
{
    double l[3] = { 0, 0, 0 };
    std::ifstream in("/proc/loadavg");
    in >> l[0] >> l[1] >> l[2];
    std::printf("load average %.2f %.2f %.2f\n", l[0], l[1], l[2]);
}

// Runs this program again with `args` (a fresh process, as a user meets
// one) and returns the seconds from the start to its exit; what the child
// printed goes to `out`. A negative time when it could not run or failed.
inline double timeFreshProcess(const std::vector<std::string> &args, std::string *out = nullptr)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    std::vector<char *> argv;
    static char self[] = "/proc/self/exe";
    argv.push_back(self);
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(stdout);
    // Spawned, not forked: a fork would leave every page of this process
    // copy-on-write, and the next timings here would pay a fault per page
    // they write.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    const auto t0 = Clock::now();
    pid_t pid = -1;
    if (::posix_spawn(&pid, self, &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        got.append(buf, size_t(n));
    ::close(fds[0]);
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid)
        return -1;
    const double t = seconds(t0, Clock::now());
    if (out)
        *out = got;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

// Runs the steps of round `round` each once, the order turned by one each
// round, so that no step always runs on a cache the one before left warm.
inline void inTurn(int round, std::initializer_list<std::function<void()>> steps)
{
    const size_t n = steps.size();
    for (size_t i = 0; i < n; ++i)
        steps.begin()[(size_t(round) + i) % n]();
}

// "<what> <min> <median>" of a ratio that has no goal of its own.
inline void printShare(const char *what, const Samples &r)
{
    std::printf("  %-44s min %6.2fx  median %6.2fx\n", what, r.min(), r.median());
}

} // namespace zz::bench
