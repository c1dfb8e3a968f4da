#pragma once
// A decision thought over away from the caller's thread, so a table that asks the best level for a
// card (the hint: up to a quarter of a second) keeps drawing its frames meanwhile.
//
// One question at a time: asking again drops the question before (it is told to stop, and its
// answer never comes), and so does cancel(). The answer is the card decide() gives for the request,
// picked up once by answer() on the caller's thread. Where there are no threads (a browser build
// without them) the question is answered at once, on the caller's thread.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "ai/levels.h"

namespace ai {

class Thinker {
  public:
    // How a question is answered; `stop` is set when its answer is no longer wanted.
    using Decide = std::function<rules::Card(const DecisionRequest&, const std::atomic<bool>& stop)>;

    Thinker();
    // A question still being thought over is stopped and waited for (a moment: the decision looks
    // at its stop between deals).
    ~Thinker();
    Thinker(const Thinker&) = delete;
    Thinker& operator=(const Thinker&) = delete;

    // Starts thinking over the request; any question before it is dropped.
    void ask(DecisionRequest request);
    // Drops the question in hand, if any: its answer never comes.
    void cancel();
    // A question is being thought over, or its answer has not been picked up yet.
    bool busy() const;
    // The answer to the last question, once it has come; each answer once.
    std::optional<rules::Card> answer();

    // Answers with this instead of decide() (tests: a decision that waits to be let go).
    void setDecide(Decide decide);

  private:
    struct Question {
        DecisionRequest request;
        std::shared_ptr<std::atomic<bool>> stop;
        uint64_t number = 0;
    };
    void run();
    rules::Card think(const Question& q);

    mutable std::mutex mMutex;
    std::condition_variable mWake;
    std::optional<Question> mWaiting;          // asked, not yet taken up by the thread
    std::shared_ptr<std::atomic<bool>> mStop;  // the question thought over now (or waiting)
    uint64_t mAsked = 0;                       // questions asked so far; the last one's number
    std::optional<rules::Card> mAnswer;        // the last question's answer, not yet picked up
    bool mThinking = false;                    // the last question is still unanswered
    bool mQuitting = false;
    Decide mDecide;
    std::thread mThread;  // started at the first question
};

}  // namespace ai
