/*
 * Holds a constant table, one row per carried value, and hands it out as a read-only span. The
 * rows are the order of writing: the step number does not fall from row to row, and the records
 * come in blocks, first kBasic, then kForm1040, then kScheduleA, while the VEP forms and lines
 * jump about. A text takes its capacity plus a length byte in the record, so 25 characters at 79
 * are followed by the field at 105. The array's size is fixed by kMappedValues: a row too many
 * does not compile, but a missing one leaves a zeroed entry at the end without complaint, so the
 * constant and the rows must change together.
 */
#include "handover/mappingtable.h"

namespace handover {

namespace {

using K = MapKind;
using R = AscRecordId;

// Columns: step, VEP form, VEP line, kind, Asc record, offsets in the
// record (a sum adds them in this order), how many, field capacity. The
// comment is the order of writing.
constexpr std::array<MapEntry, kMappedValues> kTable = {{
    { 1, 2,   3, K::kText, R::kBasic, {79, 0, 0}, 1, 25},  // 1
    { 1, 2,   4, K::kText, R::kBasic, {105, 0, 0}, 1, 25},  // 2
    { 1, 2,   1, K::kText, R::kBasic, {131, 0, 0}, 1, 25},  // 3
    { 1, 2,   2, K::kText, R::kBasic, {157, 0, 0}, 1, 25},  // 4
    { 1, 2,   5, K::kText, R::kBasic, {183, 0, 0}, 1, 3},  // 5
    { 2, 2,   6, K::kText, R::kBasic, {187, 0, 0}, 1, 11},  // 6
    { 2, 2,   7, K::kText, R::kBasic, {199, 0, 0}, 1, 11},  // 7
    { 2, 2,   8, K::kText, R::kBasic, {213, 0, 0}, 1, 25},  // 8
    { 2, 2,   9, K::kText, R::kBasic, {239, 0, 0}, 1, 25},  // 9
    { 2, 2,  10, K::kText, R::kBasic, {265, 0, 0}, 1, 35},  // 10
    { 2, 2,  11, K::kText, R::kBasic, {301, 0, 0}, 1, 35},  // 11
    { 2, 2,  12, K::kText, R::kBasic, {337, 0, 0}, 1, 2},  // 12
    { 3, 2,  13, K::kText, R::kBasic, {340, 0, 0}, 1, 10},  // 13
    { 3, 2,  14, K::kText, R::kBasic, {351, 0, 0}, 1, 14},  // 14
    { 3, 2,  15, K::kText, R::kBasic, {495, 0, 0}, 1, 5},  // 15
    { 3, 2,  16, K::kText, R::kBasic, {501, 0, 0}, 1, 5},  // 16
    { 3, 2,  17, K::kText, R::kBasic, {507, 0, 0}, 1, 2},  // 17
    { 4, 2,  18, K::kMark, R::kBasic, {510, 0, 0}, 1, 1},  // 18
    { 4, 2,  19, K::kMark, R::kBasic, {511, 0, 0}, 1, 1},  // 19
    { 4, 1,  61, K::kMark, R::kBasic, {514, 0, 0}, 1, 1},  // 20
    { 4, 1,  60, K::kMark, R::kBasic, {515, 0, 0}, 1, 1},  // 21
    { 4, 1,  63, K::kMark, R::kBasic, {516, 0, 0}, 1, 1},  // 22
    { 5, 1,  62, K::kMark, R::kBasic, {517, 0, 0}, 1, 1},  // 23
    { 5, 1,  65, K::kMark, R::kBasic, {518, 0, 0}, 1, 1},  // 24
    { 5, 2,  20, K::kMark, R::kBasic, {520, 0, 0}, 1, 1},  // 25
    { 6, 1,  66, K::kMark, R::kBasic, {521, 0, 0}, 1, 1},  // 26
    { 6, 2,  21, K::kMark, R::kBasic, {522, 0, 0}, 1, 1},  // 27
    { 6, 2,  22, K::kAmount, R::kBasic, {523, 0, 0}, 1, 4},  // 28
    { 6, 2,  23, K::kAmount, R::kBasic, {527, 0, 0}, 1, 4},  // 29
    { 7, 2,  24, K::kAmount, R::kBasic, {531, 0, 0}, 1, 4},  // 30
    { 7, 2,  25, K::kAmount, R::kBasic, {535, 0, 0}, 1, 4},  // 31
    { 7, 2,  26, K::kAmount, R::kBasic, {539, 0, 0}, 1, 4},  // 32
    { 7, 2,  27, K::kAmount, R::kBasic, {543, 0, 0}, 1, 4},  // 33
    { 8, 2,  28, K::kAmount, R::kBasic, {547, 0, 0}, 1, 4},  // 34
    { 8, 2,  29, K::kAmount, R::kBasic, {551, 0, 0}, 1, 4},  // 35
    { 8, 2,  32, K::kAmount, R::kBasic, {563, 0, 0}, 1, 4},  // 36
    { 8, 2,  33, K::kAmount, R::kBasic, {567, 0, 0}, 1, 4},  // 37
    { 9, 2,  34, K::kAmount, R::kBasic, {571, 0, 0}, 1, 4},  // 38
    { 9, 2,  35, K::kAmount, R::kBasic, {575, 0, 0}, 1, 4},  // 39
    { 9, 2,  36, K::kAmount, R::kBasic, {579, 0, 0}, 1, 4},  // 40
    { 9, 2,  37, K::kAmount, R::kBasic, {583, 0, 0}, 1, 4},  // 41
    {10, 2,  38, K::kAmount, R::kBasic, {587, 0, 0}, 1, 4},  // 42
    {10, 2,  39, K::kAmount, R::kBasic, {591, 0, 0}, 1, 4},  // 43
    {10, 2,  40, K::kAmount, R::kBasic, {595, 0, 0}, 1, 4},  // 44
    {10, 2,  41, K::kAmount, R::kBasic, {599, 0, 0}, 1, 4},  // 45
    {10, 2,  42, K::kAmount, R::kBasic, {603, 0, 0}, 1, 4},  // 46
    {11, 2,  43, K::kAmount, R::kBasic, {607, 0, 0}, 1, 4},  // 47
    {11, 2,  44, K::kAmount, R::kBasic, {611, 0, 0}, 1, 4},  // 48
    {11, 2,  45, K::kAmount, R::kBasic, {615, 0, 0}, 1, 4},  // 49
    {11, 2,  47, K::kAmount, R::kBasic, {623, 0, 0}, 1, 4},  // 50
    {11, 2,  48, K::kAmount, R::kBasic, {627, 0, 0}, 1, 4},  // 51
    {12, 2,  49, K::kAmount, R::kBasic, {631, 0, 0}, 1, 4},  // 52
    {12, 2,  50, K::kAmount, R::kBasic, {635, 0, 0}, 1, 4},  // 53
    {12, 2,  51, K::kAmount, R::kBasic, {639, 0, 0}, 1, 4},  // 54
    {12, 1,   1, K::kMark, R::kForm1040, {271, 0, 0}, 1, 1},  // 55
    {12, 1,   2, K::kMark, R::kForm1040, {272, 0, 0}, 1, 1},  // 56
    {12, 1,   3, K::kMark, R::kForm1040, {273, 0, 0}, 1, 1},  // 57
    {12, 1,   4, K::kMark, R::kForm1040, {295, 0, 0}, 1, 1},  // 58
    {12, 1,   5, K::kMark, R::kForm1040, {316, 0, 0}, 1, 1},  // 59
    {13, 1,   8, K::kAmount, R::kForm1040, {701, 693, 697}, 3, 4},  // 60
    {13, 1,  10, K::kAmount, R::kForm1040, {733, 0, 0}, 1, 4},  // 61
    {13, 1,  11, K::kAmount, R::kForm1040, {737, 0, 0}, 1, 4},  // 62
    {13, 1,  12, K::kAmount, R::kForm1040, {741, 0, 0}, 1, 4},  // 63
    {13, 1,  13, K::kAmount, R::kForm1040, {745, 0, 0}, 1, 4},  // 64
    {13, 1,  14, K::kAmount, R::kForm1040, {749, 0, 0}, 1, 4},  // 65
    {13, 1,  15, K::kAmount, R::kForm1040, {753, 0, 0}, 1, 4},  // 66
    {14, 1,  16, K::kAmount, R::kForm1040, {757, 0, 0}, 1, 4},  // 67
    {14, 1,  23, K::kAmount, R::kForm1040, {769, 0, 0}, 1, 4},  // 68
    {14, 1,  25, K::kAmount, R::kForm1040, {773, 0, 0}, 1, 4},  // 69
    {14, 1,  26, K::kAmount, R::kForm1040, {777, 0, 0}, 1, 4},  // 70
    {14, 1,  27, K::kAmount, R::kForm1040, {781, 0, 0}, 1, 4},  // 71
    {14, 1,  28, K::kAmount, R::kForm1040, {785, 0, 0}, 1, 4},  // 72
    {15, 1,  29, K::kAmount, R::kForm1040, {789, 0, 0}, 1, 4},  // 73
    {15, 1,  30, K::kAmount, R::kForm1040, {793, 0, 0}, 1, 4},  // 74
    {15, 1,  41, K::kAmount, R::kForm1040, {813, 0, 0}, 1, 4},  // 75
    {15, 1,  42, K::kAmount, R::kForm1040, {817, 0, 0}, 1, 4},  // 76
    {16, 1,  44, K::kAmount, R::kForm1040, {835, 0, 0}, 1, 4},  // 77
    {16, 1,  45, K::kAmount, R::kForm1040, {840, 0, 0}, 1, 4},  // 78
    {16, 1,  46, K::kAmount, R::kForm1040, {916, 0, 0}, 1, 4},  // 79
    {16, 1,  49, K::kAmount, R::kForm1040, {924, 0, 0}, 1, 4},  // 80
    {16, 1,  50, K::kAmount, R::kForm1040, {928, 0, 0}, 1, 4},  // 81
    {16, 1,  51, K::kAmount, R::kForm1040, {932, 0, 0}, 1, 4},  // 82
    {17, 1,  52, K::kAmount, R::kForm1040, {936, 0, 0}, 1, 4},  // 83
    {17, 1,  53, K::kAmount, R::kForm1040, {940, 0, 0}, 1, 4},  // 84
    {17, 1,  54, K::kAmount, R::kForm1040, {944, 0, 0}, 1, 4},  // 85
    {17, 1,  55, K::kAmount, R::kForm1040, {960, 0, 0}, 1, 4},  // 86
    {17, 1,  56, K::kAmount, R::kForm1040, {991, 0, 0}, 1, 4},  // 87
    {17, 1,  83, K::kAmount, R::kForm1040, {1071, 0, 0}, 1, 4},  // 88
    {17, 1,  85, K::kAmount, R::kForm1040, {1083, 0, 0}, 1, 4},  // 89
    {18, 1,  86, K::kAmount, R::kForm1040, {1087, 0, 0}, 1, 4},  // 90
    {18, 1,  87, K::kAmount, R::kForm1040, {1091, 0, 0}, 1, 4},  // 91
    {18, 1,  88, K::kAmount, R::kForm1040, {1110, 0, 0}, 1, 4},  // 92
    {18, 1,  89, K::kAmount, R::kForm1040, {1114, 0, 0}, 1, 4},  // 93
    {18, 1,  90, K::kAmount, R::kForm1040, {1144, 0, 0}, 1, 4},  // 94
    {18, 1,  93, K::kAmount, R::kForm1040, {1164, 0, 0}, 1, 4},  // 95
    {18, 1,  95, K::kAmount, R::kForm1040, {1182, 0, 0}, 1, 4},  // 96
    {18, 1,  96, K::kAmount, R::kForm1040, {1186, 0, 0}, 1, 4},  // 97
    {18, 1,  97, K::kAmount, R::kForm1040, {1190, 0, 0}, 1, 4},  // 98
    {18, 1,  98, K::kAmount, R::kForm1040, {1194, 0, 0}, 1, 4},  // 99
    {19, 1,  99, K::kAmount, R::kForm1040, {1224, 0, 0}, 1, 4},  // 100
    {19, 1, 101, K::kAmount, R::kForm1040, {1232, 0, 0}, 1, 4},  // 101
    {19, 1, 103, K::kAmount, R::kForm1040, {1240, 0, 0}, 1, 4},  // 102
    {19, 1, 104, K::kAmount, R::kForm1040, {1260, 0, 0}, 1, 4},  // 103
    {19, 1, 105, K::kAmount, R::kForm1040, {1264, 0, 0}, 1, 4},  // 104
    {19, 1, 106, K::kAmount, R::kForm1040, {1268, 0, 0}, 1, 4},  // 105
    {19, 1, 107, K::kAmount, R::kForm1040, {1272, 0, 0}, 1, 4},  // 106
    {19, 1, 108, K::kAmount, R::kForm1040, {1276, 0, 0}, 1, 4},  // 107
    {19, 1, 114, K::kAmount, R::kForm1040, {1305, 0, 0}, 1, 4},  // 108
    {19, 1,  68, K::kAmount, R::kScheduleA, {150, 0, 0}, 1, 4},  // 109
    {19, 1,  69, K::kAmount, R::kScheduleA, {191, 0, 0}, 1, 4},  // 110
    {19, 1,  70, K::kAmount, R::kScheduleA, {232, 195, 236}, 3, 4},  // 111
    {19, 1,  71, K::kAmount, R::kScheduleA, {240, 0, 0}, 1, 4},  // 112
    {19, 1,  72, K::kAmount, R::kScheduleA, {248, 0, 0}, 1, 4},  // 113
    {19, 1,  73, K::kAmount, R::kScheduleA, {268, 0, 0}, 1, 4},  // 114
    {19, 1,  74, K::kAmount, R::kScheduleA, {272, 0, 0}, 1, 4},  // 115
    {19, 1,  75, K::kAmount, R::kScheduleA, {276, 0, 0}, 1, 4},  // 116
    {19, 1,  76, K::kAmount, R::kScheduleA, {489, 421, 0}, 2, 4},  // 117
}};

}  // namespace

std::span<const MapEntry> MappingTable() { return kTable; }

}  // namespace handover
