// libFuzzer target: arbitrary bytes read as a target description (with includes served
// from two fixed documents and the input itself) and as a memory map. Warnings are
// expected; crashes, hangs and sanitizer reports are failures. Built and run by
// bench/xml_fuzz.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "bench/dorv_fuzz.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/exceptions.h"
#include "dorv/shell/init.h"
#include "dorv/tdesc/memory_map.h"
#include "dorv/tdesc/xml_tdesc.h"
#include "dorv/text/utils.h"

namespace {

std::string current_input;

char* fetch(const char* href, void*) {
  if (std::strcmp(href, "self.xml") == 0) return xstrdup(current_input.c_str());
  if (std::strcmp(href, "core.xml") == 0)
    return xstrdup("<feature name='core'><vector id='v' type='uint8' count='16'/><reg name='r' bitsize='32'/></feature>");
  return nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ixo::fuzz::start_whole_debugger();
  current_input.assign(reinterpret_cast<const char*>(data), size);
  current_input = current_input.c_str();  // the text ends at its first NUL, as a document read does
  try_catch(RETURN_MASK_ALL, [&] { tdesc_parse_xml(current_input.c_str(), fetch, nullptr); });
  try_catch(RETURN_MASK_ALL, [&] { std::unique_ptr<std::vector<mem_region>> map(parse_memory_map(current_input.c_str())); });
  return 0;
}
