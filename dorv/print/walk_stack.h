// The things already printed during one walk over a value (virtual bases, static
// members), kept in one list shared by nested walks: each walk that owns a frame sees
// only the entries above its bottom and drops them when it ends.
#pragma once

#include <cstddef>
#include <vector>

template <typename T>
struct frame_stack {
  std::vector<T> items;
  size_t bottom = 0;

  bool contains(const T& item) const {
    for (size_t i = items.size(); i-- > bottom;)
      if (items[i] == item) return true;
    return false;
  }
};

// Opens a fresh frame of the list when `start` is set (a walk at the top level), and
// restores the list when it goes.
template <typename T>
class stack_frame {
 public:
  explicit stack_frame(frame_stack<T>& s, bool start) : stack_(s), started_(start) {
    if (!started_) return;
    saved_bottom_ = s.bottom;
    saved_size_ = s.items.size();
    s.bottom = saved_size_;
  }
  ~stack_frame() {
    if (!started_) return;
    stack_.items.resize(saved_size_);
    stack_.bottom = saved_bottom_;
  }
  stack_frame(const stack_frame&) = delete;
  stack_frame& operator=(const stack_frame&) = delete;

 private:
  frame_stack<T>& stack_;
  bool started_;
  size_t saved_bottom_ = 0;
  size_t saved_size_ = 0;
};
