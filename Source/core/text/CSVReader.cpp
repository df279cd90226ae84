#include "core/text/CSVReader.h"

#include <algorithm>
#include <cstdio>

namespace Tavrin
{

CSVReader::CSVReader (char separatorToUse) : separator (separatorToUse), status (Result::fail ("Ready to read")) {}

Result CSVReader::parse (const void* data, int64_t numBytes)
{
    rows.clear();
    const char* text = static_cast<const char*> (data);
    int64_t position = 0;
    int expectedValues = -1;
    // Cells cost far more than their bytes: beyond a floor, a text may hold half a cell per
    // byte, and never more than a fixed count.
    const int64_t maximumCells = std::min<int64_t> (maxCells, 4096 + numBytes / 2);
    int64_t cells = 0;

    while (text != nullptr && position < numBytes)
    {
        const int64_t lineStart = position;
        while (position < numBytes && text[position] != '\n' && text[position] != '\r' && text[position] != '\0')
            ++position;
        const int64_t lineEnd = position;
        if (position < numBytes)
        {
            if (text[position] == '\r' && position + 1 < numBytes && text[position + 1] == '\n')
                ++position;
            ++position;
        }
        if (lineEnd == lineStart)
            continue;

        Row row;
        int64_t valueStart = lineStart;
        for (int64_t i = lineStart; i <= lineEnd; ++i)
            if (i == lineEnd || text[i] == separator)
            {
                if (++cells > maximumCells)
                {
                    rows.clear();
                    status = Result::fail ("The table holds more values than its size allows");
                    return status;
                }
                row.cells.add (String (text + valueStart, i - valueStart));
                valueStart = i + 1;
            }

        if (expectedValues < 0)
            expectedValues = row.cells.size();
        else if (row.cells.size() != expectedValues)
        {
            char message[64];
            std::snprintf (message, sizeof (message), "Number of values mismatch at line: %i", rows.size());
            status = Result::fail (message);
            return status;
        }
        rows.add (row);
    }
    status = Result::ok();
    return status;
}

} // namespace Tavrin
