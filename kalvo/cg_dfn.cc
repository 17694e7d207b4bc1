// Depth-first numbering of the call graph, collapsing every strongly connected group of
// functions into one cycle as it is found. The walk keeps its own stack instead of
// recursing, so a deep call graph cannot overflow the program's stack.
#include <vector>

#include "kalvo/kalvo.h"

namespace {

struct dfn_frame {
  profile_symbol* sym;
  call_arc* next_child;  // the next arc to follow
};

// Index 0 is unused: the depth of the top frame is its index.
std::vector<dfn_frame> dfn_stack(1);
int dfn_counter = 0;

void label(const profile_symbol* sym) { print_symbol_label(sym); }

void find_cycle(profile_symbol* child) {
  int depth = static_cast<int>(dfn_stack.size()) - 1;
  int cycle_top;
  profile_symbol* head = nullptr;
  for (cycle_top = depth; cycle_top > 0; --cycle_top) {
    head = dfn_stack[cycle_top].sym;
    if (child == head) break;
    if (child->cycle_head != child && child->cycle_head == head) break;
  }
  if (cycle_top <= 0) {
    fprintf(stderr, "[find_cycle] couldn't find head of cycle\n");
    profile_done(1);
  }
  if (debugging(DFNDEBUG)) {
    printf("[find_cycle] dfn_depth %d cycle_top %d ", depth, cycle_top);
    if (head != nullptr)
      label(head);
    else
      printf("<unknown>");
    printf("\n");
  }
  if (cycle_top == depth) {
    // The child calls itself: a self arc is no cycle.
    if (debugging(DFNDEBUG)) {
      printf("[find_cycle] ");
      label(child);
      printf("\n");
    }
    return;
  }
  profile_symbol* tail = head;
  while (tail->cycle_next != nullptr) {
    if (debugging(DFNDEBUG)) {
      printf("[find_cycle] tail ");
      label(tail);
      printf("\n");
    }
    tail = tail->cycle_next;
  }
  if (head->cycle_head != head) {
    head = head->cycle_head;
    if (debugging(DFNDEBUG)) {
      printf("[find_cycle] new cyclehead ");
      label(head);
      printf("\n");
    }
  }
  for (int index = cycle_top + 1; index <= depth; ++index) {
    profile_symbol* member = dfn_stack[index].sym;
    if (member->cycle_head == member) {
      tail->cycle_next = member;
      member->cycle_head = head;
      if (debugging(DFNDEBUG)) {
        printf("[find_cycle] glomming ");
        label(member);
        printf(" onto ");
        label(head);
        printf("\n");
      }
      for (tail = member; tail->cycle_next != nullptr; tail = tail->cycle_next) {
        tail->cycle_next->cycle_head = head;
        if (debugging(DFNDEBUG)) {
          printf("[find_cycle] and its tail ");
          label(tail->cycle_next);
          printf(" onto ");
          label(head);
          printf("\n");
        }
      }
    } else if (member->cycle_head != head) {
      fprintf(stderr, "[find_cycle] glommed, but not to head\n");
      profile_done(1);
    }
  }
}

void post_visit(profile_symbol* parent) {
  if (debugging(DFNDEBUG)) {
    printf("[post_visit]\t%d: ", static_cast<int>(dfn_stack.size()) - 1);
    label(parent);
    printf("\n");
  }
  if (parent->cycle_head == parent) {
    ++dfn_counter;
    for (profile_symbol* member = parent; member != nullptr; member = member->cycle_next) {
      member->top_order = dfn_counter;
      if (debugging(DFNDEBUG)) {
        printf("[post_visit]\t\tmember ");
        label(member);
        printf("-> cg.top_order = %d\n", dfn_counter);
      }
    }
  } else if (debugging(DFNDEBUG)) {
    printf("[post_visit]\t\tis part of a cycle\n");
  }
}

// One step of numbering `sym`: true when it was pushed and its children must be walked.
bool visit(profile_symbol* sym) {
  if (debugging(DFNDEBUG)) {
    printf("[dfn] dfn( ");
    label(sym);
    printf(")\n");
  }
  if (sym->top_order != 0 && sym->top_order != -1) return false;
  if (sym->top_order == -1) {
    find_cycle(sym);
    return false;
  }
  if (dfn_stack.size() == dfn_stack.capacity()) dfn_stack.reserve(dfn_stack.capacity() + 128);
  dfn_stack.push_back({sym, sym->children});
  sym->top_order = -1;
  if (debugging(DFNDEBUG)) {
    printf("[pre_visit]\t\t%d:", static_cast<int>(dfn_stack.size()) - 1);
    label(sym);
    printf("\n");
  }
  return true;
}

}  // namespace

void dfn(profile_symbol* parent) {
  size_t base = dfn_stack.size();
  if (!visit(parent)) return;
  while (dfn_stack.size() > base) {
    dfn_frame& top = dfn_stack.back();
    if (top.next_child != nullptr) {
      call_arc* arc = top.next_child;
      top.next_child = arc->next_in_children;
      visit(arc->child);
      continue;
    }
    post_visit(top.sym);
    dfn_stack.pop_back();
  }
}
