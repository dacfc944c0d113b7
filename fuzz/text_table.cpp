// Text-table parse: any bytes, in the first three language columns. Every entry's hash must be
// the hash of its key, and the parse must never read outside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/foundation/name_hash.h"
#include "engine/foundation/text/text_table.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<CTextEntry> entries;
  for (int32_t language = 0; language < 3; ++language) {
    const bool ok = ParseTextTable(data, size, language, &entries);
    if (!ok && !entries.empty()) std::abort();
    size_t lineEnds = 0;
    for (size_t i = 0; i + 1 < size; i += 2)
      if ((data[i] == 0x0D || data[i] == 0x0A) && data[i + 1] == 0) ++lineEnds;
    if (entries.size() > lineEnds) std::abort();  // never more entries than line ends
    for (const CTextEntry& e : entries)
      if (e.hash != HashName(e.key.Text())) std::abort();
  }
  return 0;
}
