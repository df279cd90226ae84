#pragma once

#include <cstdint>

#include "core/containers/Array.h"
#include "core/text/Result.h"
#include "core/text/String.h"

namespace Tavrin
{

// Rows of separator-cut text: no quoting, no escaping, no trimming. Lines end at a line feed,
// a carriage return (with an optional line feed after it), a NUL byte or the end; empty lines
// are skipped. The first row is the header and every later row must have as many values.
class CSVReader
{
public:
    struct Row
    {
        Array<String> cells;
        bool operator== (const Row& other) const { return cells == other.cells; }
    };

    explicit CSVReader (char separatorToUse = ';');

    // Replaces the rows with those of the text. On a value-count mismatch the status is the
    // failure "Number of values mismatch at line: N" (N the rows already stored, header 0) and
    // the rows read so far stay; callers that publish rows only on success drop them.
    // A text of more cells than 4096 plus half its bytes, or than maxCells, is refused
    // ("The table holds more values than its size allows") and leaves no rows.
    Result parse (const void* data, int64_t numBytes);

    static constexpr int64_t maxCells = int64_t (1) << 20;

    int getNumRows() const noexcept { return rows.size(); }
    const Row& getRow (int index) const noexcept { return rows[index]; }
    const Array<Row>& getRows() const noexcept { return rows; }
    char getSeparator() const noexcept { return separator; }
    const Result& getStatus() const noexcept { return status; }

private:
    Array<Row> rows { 16 };
    char separator;
    Result status;
};

} // namespace Tavrin
