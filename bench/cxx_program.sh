# The synthetic C++ program the link and debugger benchmarks share, sourced by them:
# OBJECTS - 1 generated C++ files (each with its own classes, strings, vectors and maps)
# and a main, compiled once with clang++ -m32 -O1 -gdwarf-3 -ffunction-sections
# -fdata-sections (the standard headers through one precompiled header) into
# build-bench/cxx_program/OBJECTS/. Expects root (the source tree), objects and jobs;
# leaves the current directory there and sets work to it.
work="$root/build-bench/cxx_program/$objects"
mkdir -p "$work"
cd "$work"

last=$((objects - 1))
flags="-m32 -O1 -gdwarf-3 -ffunction-sections -fdata-sections"
if [ ! -f main.o ]; then
  # The standard headers every file includes, compiled once.
  printf '#include <iostream>\n#include <map>\n#include <string>\n#include <vector>\n' > common.h
  clang++ $flags -x c++-header common.h -o common.h.pch
  i=0
  while [ "$i" -lt "$last" ]; do
    cat > "m$i.cc" <<EOF
namespace m$i {
struct Item {
  std::string name;
  int value;
  virtual ~Item() = default;
  virtual int weight() const { return value + static_cast<int>(name.size()); }
};
struct Heavy : Item {
  int weight() const override { return 2 * value; }
};
std::vector<Item*> items;
std::map<std::string, int> seen;
int add(int v) {
  Item* it = (v & 1) ? new Heavy : new Item;
  it->name = "item$i-" + std::to_string(v);
  it->value = v;
  items.push_back(it);
  seen[it->name] += v;
  return static_cast<int>(items.size());
}
int sum() {
  int s = 0;
  for (const Item* it : items) s += it->weight();
  return s + static_cast<int>(seen.size());
}
}  // namespace m$i
int f$i(int v) {
  if (v < 0) throw std::string("negative");
  return m$i::add(v) + m$i::sum();
}
EOF
    i=$((i + 1))
  done
  {
    i=0
    while [ "$i" -lt "$last" ]; do echo "int f$i(int);"; i=$((i + 1)); done
    echo "int main() {"
    echo "  long total = 0;"
    i=0
    while [ "$i" -lt "$last" ]; do echo "  total += f$i($i % 7);"; i=$((i + 1)); done
    printf '%s\n' "  try { f0(-1); } catch (const std::string& e) { std::cout << e << '\\n'; }"
    printf '%s\n' "  std::cout << \"total \" << total << '\\n';"
    echo "}"
  } > main.cc
  ls m[0-9]*.cc main.cc | xargs -P "$jobs" -n 20 clang++ $flags -include-pch common.h.pch -c
fi

