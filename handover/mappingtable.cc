/*
 * Holds the transfer's mapping as one constant array, whose row order is the writing order. Rows
 * run through the records in turn: BASIC in 1 to 54, 1040 in 55 to 108 and Schedule A in 109 to
 * 117, with the step number rising from 1 to 19 and never falling back. No VEP form and line is
 * the target of two rows, and no ZUB line of a record feeds two rows, so a new row must use a free
 * target or one value would overwrite another. Texts come from BASIC alone, marks from BASIC and
 * 1040.
 */
#include "handover/mappingtable.h"

namespace handover {

namespace {

using K = MapKind;
using R = AscRecordId;

// Columns: step, VEP form, VEP line, kind, Asc record, the ZUB lines of
// its Asc fields (a sum adds them in this order), how many. The comment is
// the order of writing.
constexpr std::array<MapEntry, kMappedValues> kTable = {{
    { 1, 2,   3, K::kText, R::kBasic, {2, 0, 0}, 1},  // 1
    { 1, 2,   4, K::kText, R::kBasic, {3, 0, 0}, 1},  // 2
    { 1, 2,   1, K::kText, R::kBasic, {4, 0, 0}, 1},  // 3
    { 1, 2,   2, K::kText, R::kBasic, {5, 0, 0}, 1},  // 4
    { 1, 2,   5, K::kText, R::kBasic, {6, 0, 0}, 1},  // 5
    { 2, 2,   6, K::kText, R::kBasic, {7, 0, 0}, 1},  // 6
    { 2, 2,   7, K::kText, R::kBasic, {8, 0, 0}, 1},  // 7
    { 2, 2,   8, K::kText, R::kBasic, {11, 0, 0}, 1},  // 8
    { 2, 2,   9, K::kText, R::kBasic, {12, 0, 0}, 1},  // 9
    { 2, 2,  10, K::kText, R::kBasic, {13, 0, 0}, 1},  // 10
    { 2, 2,  11, K::kText, R::kBasic, {14, 0, 0}, 1},  // 11
    { 2, 2,  12, K::kText, R::kBasic, {15, 0, 0}, 1},  // 12
    { 3, 2,  13, K::kText, R::kBasic, {16, 0, 0}, 1},  // 13
    { 3, 2,  14, K::kText, R::kBasic, {17, 0, 0}, 1},  // 14
    { 3, 2,  15, K::kText, R::kBasic, {33, 0, 0}, 1},  // 15
    { 3, 2,  16, K::kText, R::kBasic, {34, 0, 0}, 1},  // 16
    { 3, 2,  17, K::kText, R::kBasic, {35, 0, 0}, 1},  // 17
    { 4, 2,  18, K::kMark, R::kBasic, {36, 0, 0}, 1},  // 18
    { 4, 2,  19, K::kMark, R::kBasic, {37, 0, 0}, 1},  // 19
    { 4, 1,  61, K::kMark, R::kBasic, {40, 0, 0}, 1},  // 20
    { 4, 1,  60, K::kMark, R::kBasic, {41, 0, 0}, 1},  // 21
    { 4, 1,  63, K::kMark, R::kBasic, {42, 0, 0}, 1},  // 22
    { 5, 1,  62, K::kMark, R::kBasic, {43, 0, 0}, 1},  // 23
    { 5, 1,  65, K::kMark, R::kBasic, {44, 0, 0}, 1},  // 24
    { 5, 2,  20, K::kMark, R::kBasic, {46, 0, 0}, 1},  // 25
    { 6, 1,  66, K::kMark, R::kBasic, {47, 0, 0}, 1},  // 26
    { 6, 2,  21, K::kMark, R::kBasic, {48, 0, 0}, 1},  // 27
    { 6, 2,  22, K::kAmount, R::kBasic, {49, 0, 0}, 1},  // 28
    { 6, 2,  23, K::kAmount, R::kBasic, {50, 0, 0}, 1},  // 29
    { 7, 2,  24, K::kAmount, R::kBasic, {51, 0, 0}, 1},  // 30
    { 7, 2,  25, K::kAmount, R::kBasic, {52, 0, 0}, 1},  // 31
    { 7, 2,  26, K::kAmount, R::kBasic, {53, 0, 0}, 1},  // 32
    { 7, 2,  27, K::kAmount, R::kBasic, {54, 0, 0}, 1},  // 33
    { 8, 2,  28, K::kAmount, R::kBasic, {55, 0, 0}, 1},  // 34
    { 8, 2,  29, K::kAmount, R::kBasic, {56, 0, 0}, 1},  // 35
    { 8, 2,  32, K::kAmount, R::kBasic, {59, 0, 0}, 1},  // 36
    { 8, 2,  33, K::kAmount, R::kBasic, {60, 0, 0}, 1},  // 37
    { 9, 2,  34, K::kAmount, R::kBasic, {61, 0, 0}, 1},  // 38
    { 9, 2,  35, K::kAmount, R::kBasic, {62, 0, 0}, 1},  // 39
    { 9, 2,  36, K::kAmount, R::kBasic, {63, 0, 0}, 1},  // 40
    { 9, 2,  37, K::kAmount, R::kBasic, {64, 0, 0}, 1},  // 41
    {10, 2,  38, K::kAmount, R::kBasic, {65, 0, 0}, 1},  // 42
    {10, 2,  39, K::kAmount, R::kBasic, {66, 0, 0}, 1},  // 43
    {10, 2,  40, K::kAmount, R::kBasic, {67, 0, 0}, 1},  // 44
    {10, 2,  41, K::kAmount, R::kBasic, {68, 0, 0}, 1},  // 45
    {10, 2,  42, K::kAmount, R::kBasic, {69, 0, 0}, 1},  // 46
    {11, 2,  43, K::kAmount, R::kBasic, {70, 0, 0}, 1},  // 47
    {11, 2,  44, K::kAmount, R::kBasic, {71, 0, 0}, 1},  // 48
    {11, 2,  45, K::kAmount, R::kBasic, {72, 0, 0}, 1},  // 49
    {11, 2,  47, K::kAmount, R::kBasic, {74, 0, 0}, 1},  // 50
    {11, 2,  48, K::kAmount, R::kBasic, {75, 0, 0}, 1},  // 51
    {12, 2,  49, K::kAmount, R::kBasic, {76, 0, 0}, 1},  // 52
    {12, 2,  50, K::kAmount, R::kBasic, {77, 0, 0}, 1},  // 53
    {12, 2,  51, K::kAmount, R::kBasic, {78, 0, 0}, 1},  // 54
    {12, 1,   1, K::kMark, R::kForm1040, {17, 0, 0}, 1},  // 55
    {12, 1,   2, K::kMark, R::kForm1040, {18, 0, 0}, 1},  // 56
    {12, 1,   3, K::kMark, R::kForm1040, {19, 0, 0}, 1},  // 57
    {12, 1,   4, K::kMark, R::kForm1040, {22, 0, 0}, 1},  // 58
    {12, 1,   5, K::kMark, R::kForm1040, {24, 0, 0}, 1},  // 59
    {13, 1,   8, K::kAmount, R::kForm1040, {95, 93, 94}, 3},  // 60
    {13, 1,  10, K::kAmount, R::kForm1040, {105, 0, 0}, 1},  // 61
    {13, 1,  11, K::kAmount, R::kForm1040, {106, 0, 0}, 1},  // 62
    {13, 1,  12, K::kAmount, R::kForm1040, {107, 0, 0}, 1},  // 63
    {13, 1,  13, K::kAmount, R::kForm1040, {108, 0, 0}, 1},  // 64
    {13, 1,  14, K::kAmount, R::kForm1040, {109, 0, 0}, 1},  // 65
    {13, 1,  15, K::kAmount, R::kForm1040, {110, 0, 0}, 1},  // 66
    {14, 1,  16, K::kAmount, R::kForm1040, {111, 0, 0}, 1},  // 67
    {14, 1,  23, K::kAmount, R::kForm1040, {114, 0, 0}, 1},  // 68
    {14, 1,  25, K::kAmount, R::kForm1040, {115, 0, 0}, 1},  // 69
    {14, 1,  26, K::kAmount, R::kForm1040, {116, 0, 0}, 1},  // 70
    {14, 1,  27, K::kAmount, R::kForm1040, {117, 0, 0}, 1},  // 71
    {14, 1,  28, K::kAmount, R::kForm1040, {118, 0, 0}, 1},  // 72
    {15, 1,  29, K::kAmount, R::kForm1040, {119, 0, 0}, 1},  // 73
    {15, 1,  30, K::kAmount, R::kForm1040, {120, 0, 0}, 1},  // 74
    {15, 1,  41, K::kAmount, R::kForm1040, {125, 0, 0}, 1},  // 75
    {15, 1,  42, K::kAmount, R::kForm1040, {126, 0, 0}, 1},  // 76
    {16, 1,  44, K::kAmount, R::kForm1040, {129, 0, 0}, 1},  // 77
    {16, 1,  45, K::kAmount, R::kForm1040, {131, 0, 0}, 1},  // 78
    {16, 1,  46, K::kAmount, R::kForm1040, {137, 0, 0}, 1},  // 79
    {16, 1,  49, K::kAmount, R::kForm1040, {139, 0, 0}, 1},  // 80
    {16, 1,  50, K::kAmount, R::kForm1040, {140, 0, 0}, 1},  // 81
    {16, 1,  51, K::kAmount, R::kForm1040, {141, 0, 0}, 1},  // 82
    {17, 1,  52, K::kAmount, R::kForm1040, {142, 0, 0}, 1},  // 83
    {17, 1,  53, K::kAmount, R::kForm1040, {143, 0, 0}, 1},  // 84
    {17, 1,  54, K::kAmount, R::kForm1040, {144, 0, 0}, 1},  // 85
    {17, 1,  55, K::kAmount, R::kForm1040, {146, 0, 0}, 1},  // 86
    {17, 1,  56, K::kAmount, R::kForm1040, {148, 0, 0}, 1},  // 87
    {17, 1,  83, K::kAmount, R::kForm1040, {177, 0, 0}, 1},  // 88
    {17, 1,  85, K::kAmount, R::kForm1040, {180, 0, 0}, 1},  // 89
    {18, 1,  86, K::kAmount, R::kForm1040, {181, 0, 0}, 1},  // 90
    {18, 1,  87, K::kAmount, R::kForm1040, {182, 0, 0}, 1},  // 91
    {18, 1,  88, K::kAmount, R::kForm1040, {188, 0, 0}, 1},  // 92
    {18, 1,  89, K::kAmount, R::kForm1040, {189, 0, 0}, 1},  // 93
    {18, 1,  90, K::kAmount, R::kForm1040, {191, 0, 0}, 1},  // 94
    {18, 1,  93, K::kAmount, R::kForm1040, {197, 0, 0}, 1},  // 95
    {18, 1,  95, K::kAmount, R::kForm1040, {203, 0, 0}, 1},  // 96
    {18, 1,  96, K::kAmount, R::kForm1040, {204, 0, 0}, 1},  // 97
    {18, 1,  97, K::kAmount, R::kForm1040, {205, 0, 0}, 1},  // 98
    {18, 1,  98, K::kAmount, R::kForm1040, {206, 0, 0}, 1},  // 99
    {19, 1,  99, K::kAmount, R::kForm1040, {208, 0, 0}, 1},  // 100
    {19, 1, 101, K::kAmount, R::kForm1040, {210, 0, 0}, 1},  // 101
    {19, 1, 103, K::kAmount, R::kForm1040, {212, 0, 0}, 1},  // 102
    {19, 1, 104, K::kAmount, R::kForm1040, {216, 0, 0}, 1},  // 103
    {19, 1, 105, K::kAmount, R::kForm1040, {217, 0, 0}, 1},  // 104
    {19, 1, 106, K::kAmount, R::kForm1040, {218, 0, 0}, 1},  // 105
    {19, 1, 107, K::kAmount, R::kForm1040, {219, 0, 0}, 1},  // 106
    {19, 1, 108, K::kAmount, R::kForm1040, {220, 0, 0}, 1},  // 107
    {19, 1, 114, K::kAmount, R::kForm1040, {227, 0, 0}, 1},  // 108
    {19, 1,  68, K::kAmount, R::kScheduleA, {7, 0, 0}, 1},  // 109
    {19, 1,  69, K::kAmount, R::kScheduleA, {13, 0, 0}, 1},  // 110
    {19, 1,  70, K::kAmount, R::kScheduleA, {18, 14, 19}, 3},  // 111
    {19, 1,  71, K::kAmount, R::kScheduleA, {20, 0, 0}, 1},  // 112
    {19, 1,  72, K::kAmount, R::kScheduleA, {22, 0, 0}, 1},  // 113
    {19, 1,  73, K::kAmount, R::kScheduleA, {27, 0, 0}, 1},  // 114
    {19, 1,  74, K::kAmount, R::kScheduleA, {28, 0, 0}, 1},  // 115
    {19, 1,  75, K::kAmount, R::kScheduleA, {29, 0, 0}, 1},  // 116
    {19, 1,  76, K::kAmount, R::kScheduleA, {53, 47, 0}, 2},  // 117
}};

}  // namespace

std::span<const MapEntry> MappingTable() { return kTable; }

}  // namespace handover
