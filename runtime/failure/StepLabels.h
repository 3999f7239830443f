#pragma once
// The label of the mover's step that is running, which a failure report names.
// The mover enters each step as it begins; a subroutine call enters the
// subroutine's label and its return puts the caller's label back.

namespace korvan {

class StepLabels {
 public:
  static constexpr int kNone = 0;

  void Enter(int label) { current_ = label; }
  // Enters a subroutine's label and answers the caller's, for Return.
  int Call(int label) {
    const int caller = current_;
    current_ = label;
    return caller;
  }
  void Return(int callerLabel) { current_ = callerLabel; }
  int current() const { return current_; }

 private:
  int current_ = kNone;
};

}  // namespace korvan
