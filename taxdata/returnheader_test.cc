/*
 * Checks the header's layout against literal offsets, then the store's handling of one header per
 * file mode through opening, saving and starting a new file. Byte 200 lies in no named field, so a
 * marker there shows whether a header was carried over whole.
 */
#include "taxdata/returnheader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string_view>

#include "host/bytes.h"
#include "taxdata/returnstore.h"
#include "testsupport/savedfile.h"
#include "testsupport/taxunits.h"

namespace taxdata {
namespace {

using testsupport::Bytes;
using testsupport::Item;
using testsupport::LE32;
using testsupport::SavedFile;

TEST(ReturnHeaderTest, NamedFieldsLieWhereTheLayoutPutsThem) {
  ReturnHeader h{};
  h[200] = 0x5A;
  h[220] = h[221] = 7;
  h.Stamp(true);
  EXPECT_EQ(h[0], 17);
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(h.data()) + 1, 17), "Vandremo Software");
  EXPECT_EQ(h.Publisher(), "Vandremo Software");
  EXPECT_TRUE(h.OfPublisher());
  EXPECT_EQ(host::DecodeU16(&h[128]), 3);
  EXPECT_EQ(host::DecodeU16(&h[130]), 90);
  EXPECT_EQ(host::DecodeU16(&h[132]), 1);
  EXPECT_EQ(h[200], 0x5A);  // kept
  EXPECT_EQ(h[220] + h[221], 0);
  EXPECT_TRUE(h.Current());
  // The return flag takes no part in Current(); only the format byte set next makes it fail.
  h[134] = 1;
  EXPECT_EQ(h.ReturnFlag(), 1);
  h[135] = 1;
  EXPECT_FALSE(h.Current());
  h.Stamp(false);
  EXPECT_EQ(h[200], 0);
  EXPECT_FALSE(h.OldFormat());

  ReturnHeader old{};
  // The text is exactly 26 characters with "90" at 22, and its first byte is 'V' (86) rather than
  // a length of 17, so OfPublisher() fails.
  std::memcpy(old.data(), "Vandremo Software ZUB 90/1", 26);
  EXPECT_TRUE(old.OldFormat());
  EXPECT_FALSE(old.OfPublisher());
  old[20] = '9';  // "90" first found before 22
  old[21] = '0';
  EXPECT_FALSE(old.OldFormat());
}

// Each file mode keeps the header of its own file: a return loaded after
// the system-forms file does not change what that file is saved with, and
// a new file starts with the header the last load read.
TEST(ReturnStoreHeaders, EachModeKeepsItsOwn) {
  // In this edition a load also passes the header through Check_Header, so both files need stamped
  // headers to open.
  testsupport::DictionaryLayout s(console::Edition::kVep);
  s.form(1) = {.id = 5, .slots = 1, .items = {Item(10, 4)}};
  s.form(8) = {.id = 65001, .slots = 1, .items = {Item(1, 4)}};
  testsupport::TaxUnits u(s);
  ASSERT_TRUE(u.Init());
  ReturnHeader system = testsupport::StampedHeader(), ret = testsupport::StampedHeader();
  system[200] = 0x11;
  ret[200] = 0x22;
  u.dir.Write("SYS.PR0", SavedFile(system).Form(65001, 1).Copy(1, 1).Value(1, LE32(1)).Build());
  u.dir.Write("R.1PR", SavedFile(ret).Form(5, 1).Copy(1, 1).Value(10, LE32(2)).Build());
  ASSERT_TRUE(u.returns.TD_Open(u.File("SYS.PR0"), kSystemFormsMode));
  // The return is loaded last, so a header shared by both modes would hold 0x22 when the system
  // file is saved.
  ASSERT_TRUE(u.returns.TD_Open(u.File("R.1PR"), kReturnMode));
  EXPECT_EQ(u.returns.Header(kSystemFormsMode), system);
  EXPECT_EQ(u.returns.Header(kReturnMode), ret);
  ASSERT_TRUE(u.returns.TD_Close(u.File("R.1PR"), kReturnMode));
  ASSERT_TRUE(u.returns.TD_Close(u.File("SYS.PR0"), kSystemFormsMode));
  EXPECT_EQ(u.dir.Read("SYS.PR0")[200], 0x11);
  EXPECT_EQ(u.dir.Read("R.1PR")[200], 0x22);

  // Loading the system file again makes its header the last one read; without this the new return
  // would start with the 0x22 header.
  ASSERT_TRUE(u.returns.TD_Open(u.File("SYS.PR0"), kSystemFormsMode));
  ASSERT_TRUE(u.returns.TD_Open(u.File("NEW.1PR"), kReturnMode));
  EXPECT_EQ(u.returns.Header(kReturnMode), system);
  Bytes v = LE32(3);
  v.resize(256, 0);
  // Form and line are 1-based dictionary positions here, while the saved file carries their ids 5
  // and 10. The new file has no copies yet, so the write creates copy 1 first.
  ASSERT_TRUE(u.returns.TD_WriteField(1, 1, 1, v.data()));
  ASSERT_TRUE(u.returns.TD_Close(u.File("NEW.1PR"), kReturnMode));
  EXPECT_EQ(u.dir.Read("NEW.1PR")[200], 0x11);
}

}  // namespace
}  // namespace taxdata
