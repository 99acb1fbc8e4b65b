#include "zub2asc/accounting.h"

#include "host/dos.h"
#include "taxdata/dictionary.h"

namespace zub2asc {

ZubAccount AccountZubReturn(host::Dos& dos, const taxdata::Dictionary& dictionary,
                            std::string_view system_forms, std::string_view path) {
  (void)dos;
  (void)dictionary;
  (void)system_forms;
  (void)path;
  return ZubAccount();
}

}  // namespace zub2asc
