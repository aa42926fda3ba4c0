// The helper thread of the momentum solve and its barrier: a counter raised by the one side and
// watched by the other, spinning for a few microseconds (a sweep of a small grid is shorter than
// a sleep and a wake-up), then asleep on the counter (a futex).
#include "solver/navi_helper.hpp"

#include <algorithm>
#include <immintrin.h>
#include <system_error>
#include <unistd.h>

namespace viruraz {

namespace {

// Polls before sleeping: about 20 µs of pause instructions.
constexpr int kSpins = 1500;

// Waits until a differs from old; acquire, so what was written before it changed is seen.
void await_change(const std::atomic<unsigned>& a, unsigned old) {
    for (int n = 0; n < kSpins; ++n) {
        if (a.load(std::memory_order_acquire) != old)
            return;
        _mm_pause();
    }
    while (a.load(std::memory_order_acquire) == old)
        a.wait(old, std::memory_order_acquire);
}

// The weight of a new measurement in the estimate.
constexpr double kWeight = 0.125;

} // namespace

NaviHelper* NaviHelper::claim() {
    static NaviHelper helper; // one for the process, as there is one other core to use
    if (helper.held_.exchange(true, std::memory_order_acquire))
        return nullptr;
    if (helper.pid_ != getpid()) { // none started yet, or started by the parent of a fork
        if (helper.thread_.joinable())
            helper.thread_.detach(); // the parent's, which this process does not have
        try {
            helper.thread_ = std::thread([h = &helper] { h->loop(); });
            helper.pid_    = getpid();
        } catch (const std::system_error&) {
            helper.held_.store(false, std::memory_order_release);
            return nullptr;
        }
    }
    return &helper;
}

void NaviHelper::release() { held_.store(false, std::memory_order_release); }

NaviHelper::~NaviHelper() {
    if (thread_.joinable() && pid_ == getpid()) {
        post(kQuit);
        thread_.join();
    } else if (thread_.joinable())
        thread_.detach(); // a fork's copy of the parent's thread: there is no thread to join
}

// The command travels in the two low bits of the counter, so the helper reads the latest one with
// the counter itself.
void NaviHelper::post(Command c) {
    go_.store(++posted_ << 2 | c, std::memory_order_release);
    go_.notify_one();
}

void NaviHelper::wake() { post(kWake); }

double NaviHelper::finish() {
    ++finished_;
    await_change(done_, finished_ - 1);
    return result_;
}

void NaviHelper::loop() {
    unsigned seen = 0;
    for (;;) {
        await_change(go_, seen);
        seen               = go_.load(std::memory_order_acquire);
        const auto command = Command(seen & 3);
        if (command == kQuit)
            return;
        if (command == kWork) {
            result_ = job_(arg_);
            done_.fetch_add(1, std::memory_order_release);
            done_.notify_one();
        }
    }
}

bool ThreadChoice::two() {
    if (cost_[1] < 0)
        return true;
    if (cost_[0] < 0)
        return false;
    const bool two = cost_[1] < cost_[0];
    if (two != last_two_) { // the other way became the cheaper: look back soon
        last_two_ = two;
        interval_ = kRecheck;
    }
    if (++since_ < interval_)
        return two;
    since_    = 0;
    interval_ = std::min(2 * interval_, kRecheckMost);
    return !two; // the losing way, measured again
}

void ThreadChoice::measured(bool two, double ns) {
    double& c = cost_[two ? 1 : 0];
    c         = c < 0 ? ns : c + kWeight * (std::min(ns, 4 * c) - c);
}

} // namespace viruraz
