// The second thread of the momentum solve: it relaxes v while the caller relaxes u, one sweep at a
// time, and the caller decides after each sweep whether another follows. One helper serves the
// process, claimed by one solve at a time. It waits for work spinning briefly, then asleep, and it
// keeps the measured cost of a sweep with and without it, so that a run goes back to one thread
// while the second does not pay (the other core busy, say).
#pragma once

#include <atomic>
#include <thread>

namespace viruraz {

// Whether a solve should take the second thread, from the costs measured so far: the cheaper way,
// and now and then the other one, so that a change of load is seen: after kRecheck solves, then
// after twice as many each time the same way stays the cheaper (up to kRecheckMost), since on a
// loaded machine one solve of the losing way may cost a hundred of the other. Each way is tried
// once at the start.
class ThreadChoice {
public:
    static constexpr int kRecheck     = 64;
    static constexpr int kRecheckMost = 4096;
    bool two();
    // A solve's cost per node and sweep (ns) with two threads or one, weighed into the estimate;
    // a solve interrupted by the scheduler counts as at most four times the estimate.
    void measured(bool two, double ns);

private:
    double cost_[2] = {-1, -1}; // one thread, two threads (ns; < 0: not measured yet)
    int since_      = 0;        // solves since the losing way was last measured
    int interval_   = kRecheck; // solves between two such measurements
    bool last_two_  = false;    // the cheaper way at the last choice
};

class NaviHelper {
public:
    // The process's helper, claimed for one solve, or nullptr if another solve holds it or no
    // thread can be started. The claimant gives it back with release().
    static NaviHelper* claim();
    void release();

    // Wake the thread for work that follows soon (the first sweep after the set-up).
    void wake();
    // Run job() on the helper's thread; job must live until finish() returns.
    template <class F> void start(const F& job) {
        job_ = [](const void* f) { return (*static_cast<const F*>(f))(); };
        arg_ = &job;
        post(kWork);
    }
    // Wait for the job started last; its result.
    double finish();

    // Whether the solves that take this helper pay for it, as measured.
    ThreadChoice choice;

    NaviHelper(const NaviHelper&)            = delete;
    NaviHelper& operator=(const NaviHelper&) = delete;
    ~NaviHelper();

private:
    NaviHelper() = default;
    enum Command : unsigned { kWake, kWork, kQuit };
    void post(Command c);
    void loop();

    std::atomic<bool> held_{false}; // claimed by a solve
    std::atomic<unsigned> go_{0};   // raised by the caller for each command, which it holds
    std::atomic<unsigned> done_{0}; // raised by the helper when a job is done
    unsigned posted_ = 0, finished_ = 0;
    double (*job_)(const void*) = nullptr;
    const void* arg_            = nullptr;
    double result_              = 0;
    std::thread thread_;
    int pid_ = 0; // the process that started the thread (a forked child has no helper)
};

} // namespace viruraz
