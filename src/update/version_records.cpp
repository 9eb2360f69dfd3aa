/*
 * Resets the records to exactly the twelve named maps, each empty.
 */
#include "update/version_records.h"

namespace vht {

void VersionRecords::Create() {
  records_.clear();
  for (const char* name : kVersionRecordNames) records_[name];
}

}  // namespace vht
