// Record files from anywhere: every frame read, the key-frame walks from the last frame
// and the scanner must stay inside the file and end.
#include <cstdint>

#include "fuzz_input_file.h"
#include "recfile/key_walk.h"
#include "recfile/record_info.h"
#include "recfile/record_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kw::recfile;
  kw::fuzz::InputFile file(data, size);
  if (file.path().empty()) return 0;
  RecordReader reader;
  if (reader.Open(file.path()) != OpenResult::kOk) return 0;
  RecordFrame frame, last;
  bool any = false;
  while (reader.Next(frame) == ReadResult::kFrame) {
    last = frame;
    any = true;
  }
  if (any) {
    RecordFrame out;
    WalkBack(reader, last, 0, out);
    reader.Seek(RecordReader::kFirstFrame);
    WalkForward(reader, last.offset, out);
  }
  RecordInfo info;
  ScanRecord(file.path(), info);
  return 0;
}
