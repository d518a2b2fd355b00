#pragma once

#include "lib/sheets/cell.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

// Lists repeat their numbers (dates, amounts, codes): a number's or truth value's text is rendered once and
// shared by the later cells of the same value and format, which saves the rendering and the memory of each
// text. A small table of the latest texts, so a sheet of distinct values pays a lookup and nothing more. One
// table a thread.
class NumberTexts {
public:
    using Render = QString (*)(const Sheet&, const Cell&);

    QString text(const Sheet& sheet, const Cell& cell, Render render)
    {
        if (cell.kind != CellKind::Number && cell.kind != CellKind::Boolean)
            return render(sheet, cell);
        std::uint64_t bits;
        std::memcpy(&bits, &cell.number, sizeof bits);
        const std::uint64_t kind = std::uint64_t(cell.format) << 2 | std::uint64_t(cell.iso_date) << 1 |
                                   std::uint64_t(cell.kind == CellKind::Boolean);
        Slot& slot =
            slots_[std::size_t(((bits ^ kind * 0xC2B2AE3D27D4EB4Full) * 0x9E3779B97F4A7C15ull) >> (64 - slot_bits))];
        if (!slot.used || slot.bits != bits || slot.kind != kind)
            slot = {bits, kind, true, render(sheet, cell)};
        return slot.text;
    }

private:
    static constexpr int slot_bits = 12;
    struct Slot {
        std::uint64_t bits = 0;
        std::uint64_t kind = 0;
        bool used = false;
        QString text;
    };
    std::vector<Slot> slots_ = std::vector<Slot>(std::size_t(1) << slot_bits);
};
