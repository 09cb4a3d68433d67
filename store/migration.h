// One step of the schema's history.
#pragma once

#include <cstdint>
#include <string_view>

namespace corvella::store {

// Applied forward only. Its SQL text is fixed byte for byte once released: the
// bookkeeping keeps a digest of it and refuses a database whose applied steps
// no longer match their texts.
struct Migration {
  std::int64_t version;
  std::string_view description;
  std::string_view sql;
};

}  // namespace corvella::store
