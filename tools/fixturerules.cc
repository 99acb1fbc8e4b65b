#include "tools/fixturerules.h"

namespace tools {

std::vector<FormRule> VepRules() {
  std::vector<FormRule> r;
  // Arguments go form first, line second, but a coordinate is stored as (line, form), so pairs in
  // `other` name the line first. Inputs from the rule's own form come before those in `other`:
  // own(1, 116, {117}, {{55, 2}, {52, 2}}) stores out (116, 1) and in (117, 1), (55, 2), (52, 2).
  auto own = [&](int form, int line, std::initializer_list<int> ins,
                 std::initializer_list<FixtureCoord> other = {}) {
    FormRule x;
    x.out = {static_cast<uint16_t>(line), static_cast<uint16_t>(form)};
    for (int i : ins) x.in.push_back({static_cast<uint16_t>(i), static_cast<uint16_t>(form)});
    for (const FixtureCoord& c : other) x.in.push_back(c);
    r.push_back(x);
  };
  auto range = [](int a, int b) {
    std::vector<int> v;
    for (int i = a; i <= b; ++i) v.push_back(i);
    return v;
  };
  // Needed beside `own` because the vector from `range` cannot be passed as an initializer_list;
  // inputs are limited to the rule's own form.
  auto own_v = [&](int form, int line, const std::vector<int>& ins) {
    FormRule x;
    x.out = {static_cast<uint16_t>(line), static_cast<uint16_t>(form)};
    for (int i : ins) x.in.push_back({static_cast<uint16_t>(i), static_cast<uint16_t>(form)});
    r.push_back(x);
  };
  // Form 1.
  own(1, 7, {2, 3});
  own(1, 9, {8, 7, 6});
  own(1, 17, {16, 15});
  own(1, 20, {19, 18});
  own(1, 24, {23, 22, 21});
  own(1, 31, {}, {{66, 3}, {70, 3}});
  own(1, 36, {35, 34, 33, 32, 31});
  own(1, 37, {36});
  own(1, 40, {39, 38});
  own(1, 43, {41, 42});
  own(1, 48, {46, 45, 43, 40, 36, 30, 28, 26, 25, 24, 20, 17, 14, 13, 11, 10});
  own_v(1, 57, range(49, 56));
  own(1, 58, {48, 57});
  own(1, 64, {62, 60, 63, 61});
  own(1, 67, {66, 64, 117});
  own_v(1, 77, range(68, 76));
  own(1, 78, {77, 67});
  own(1, 79, {59, 78});
  own(1, 80, {9});
  own(1, 81, {79, 80});
  own(1, 82, {81, 117, 115});
  own(1, 84, {83, 82});
  own_v(1, 91, range(85, 90));
  own(1, 92, {84, 91});
  own(1, 94, {132, 133});
  own_v(1, 100, range(92, 99));
  own(1, 102, {}, {{32, 2}, {30, 2}});
  own_v(1, 109, range(101, 108));
  own(1, 110, {109, 100, 114});
  own(1, 111, {110, 112});
  own(1, 112, {110});
  own(1, 113, {100, 114, 109});
  own(1, 115, {9, 117, 7});
  own(1, 116, {117}, {{55, 2}, {52, 2}});
  own(1, 117, {1, 2, 3, 4, 5});
  own(1, 118, {}, {{52, 2}});
  own(1, 119, {}, {{54, 2}});
  own(1, 120, {}, {{72, 3}});
  own(1, 121, {67, 77, 120, 14, 81, 72, 69, 76, 68, 80}, {{63, 3}, {61, 3}, {58, 3}});
  own(1, 122, {}, {{62, 3}, {63, 3}});
  own(1, 123, {121, 122});
  own(1, 124, {1, 2, 3, 4, 5});
  own(1, 125, {1, 2, 3, 4, 5});
  own(1, 126, {123, 125});
  own(1, 127, {126});
  own(1, 128, {124, 127});
  own(1, 129, {123, 128});
  own(1, 130, {129});
  own(1, 132, {130, 131});
  own(1, 133, {82, 87});
  own(1, 134, {117});
  // Form 2.
  own(2, 30, {22, 24, 26, 28});
  own(2, 31, {23, 25, 27, 29});
  own(2, 46, {37, 38, 39, 40, 41, 42, 43, 44, 45});
  own(2, 52, {3, 1, 5});
  own(2, 53, {4, 2, 1});
  own(2, 54, {11, 12, 13});
  own(2, 55, {53, 52, 2, 1, 3, 4, 5});
  own(2, 56, {17});
  own(2, 57, {1, 2, 3, 4});
  // Form 3.
  for (auto [out, in] : std::vector<std::pair<int, int>>{
           {20, 19}, {27, 26}, {31, 30}, {33, 32}, {35, 34}, {40, 39}, {44, 43}, {46, 45}})
    own(3, out, {in});
  // Form 5.
  own(5, 3, {1});
  // Form 6 (lines 3, 4, 8 and 14 are links into form 1).
  own(6, 6, {}, {{78, 1}});
  own(6, 11, {}, {{111, 1}});
  own(6, 12, {}, {{113, 1}});
  own(6, 13, {8, 14});
  own(6, 15, {12, 11, 4, 3});
  // Form 7: lines 2 to 4 of copy 1 spread to every third line after them.
  for (int src = 2; src <= 4; ++src)
    for (int t = src + 3; t <= 16; t += 3) own(7, t, {src});
  // Form 8.
  own(8, 1, {5, 3, 6, 7, 8});
  own(8, 4, {2});
  own(8, 9, {39});
  for (int l : {10, 11, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}) own(8, l, {39});
  // Pairs are (computed line, line read). They are spelled out because no fixed offset holds: 27
  // reads 13, but 28 reads 16 and 30 reads 14.
  const std::pair<int, int> bytes_from[] = {{25, 10}, {26, 11}, {27, 13}, {28, 16}, {29, 17},
                                            {30, 14}, {31, 15}, {32, 18}, {33, 19}, {34, 20},
                                            {35, 21}, {36, 22}, {37, 23}, {38, 24}};
  for (auto [out, in] : bytes_from) own(8, out, {in});
  own(8, 39, {1, 3, 6, 7, 5, 8});
  return r;
}

}  // namespace tools
