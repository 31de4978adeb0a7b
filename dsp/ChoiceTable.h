#pragma once

#include <array>
#include <string_view>

// Lookups in a table of choices whose rows carry a `name`: the parameter's choice texts, the
// state's stored names, the renderer's options.
namespace ChoiceTable
{
// A stored index, which may come from anywhere, held to the table: out of range is the nearest end.
template <typename Row, size_t size>
constexpr int clamped (const std::array<Row, size>& /*rows*/, int index) noexcept
{
    return index < 0 ? 0 : (index >= static_cast<int> (size) ? static_cast<int> (size) - 1 : index);
}

// The row of a stored index, as clamped says.
template <typename Row, size_t size>
constexpr const Row& at (const std::array<Row, size>& rows, int index) noexcept
{
    return rows[static_cast<size_t> (clamped (rows, index))];
}

// The index of a row by its name, exactly as the table spells it; -1 if there is none.
template <typename Row, size_t size>
constexpr int indexOf (const std::array<Row, size>& rows, std::string_view name) noexcept
{
    for (size_t i = 0; i < size; ++i)
        if (rows[i].name == name)
            return static_cast<int> (i);

    return -1;
}
} // namespace ChoiceTable
