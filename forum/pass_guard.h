#pragma once
// Keeps watcher passes from overlapping: a pass runs under a guard, and a tick or a click that
// comes while one runs finds the flag taken and does nothing.

namespace forum {

class pass_flag {
  public:
    bool running() const { return running_; }

  private:
    friend class pass_guard;
    bool running_ = false;
};

// Takes the flag when it is free and gives it back when it goes out of scope.
//   forum::pass_guard guard(state.pass_running);
//   if (!guard.entered()) return;
class pass_guard {
  public:
    explicit pass_guard(pass_flag& flag) : flag_(flag.running_ ? nullptr : &flag) {
        if (flag_ != nullptr) {
            flag_->running_ = true;
        }
    }
    ~pass_guard() {
        if (flag_ != nullptr) {
            flag_->running_ = false;
        }
    }
    pass_guard(const pass_guard&) = delete;
    pass_guard& operator=(const pass_guard&) = delete;

    bool entered() const { return flag_ != nullptr; }

  private:
    pass_flag* flag_;
};

}  // namespace forum
