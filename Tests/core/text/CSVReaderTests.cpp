#include <gtest/gtest.h>

#include <string>

#include "core/text/CSVReader.h"
#include "support/TestMarks.h"

using Tavrin::CSVReader;
using Tavrin::String;

TEST (CSVReader, CutsLinesAtEverySeparatorWithoutTrimming)
{
    CSVReader reader;
    EXPECT_EQ (reader.getStatus().getMessage(), String ("Ready to read"));
    const std::string text = "name; kind ;\n\nA;;x\rB;\"q;r\"\r\n";
    ASSERT_TRUE (reader.parse (text.data(), static_cast<int64_t> (text.size())).wasOk());
    ASSERT_EQ (reader.getNumRows(), 3);
    EXPECT_EQ (reader.getRow (0).cells[1], String (" kind "));
    EXPECT_EQ (reader.getRow (0).cells[2], String (""));
    EXPECT_EQ (reader.getRow (1).cells[1], String (""));
    EXPECT_EQ (reader.getRow (2).cells[1], String ("\"q"));
    EXPECT_EQ (reader.getRow (2).cells[2], String ("r\""));
}

TEST (CSVReader, NamesTheRowOfAValueCountMismatch)
{
    const struct
    {
        std::string text;
        const char* message;
    } cases[] = {
        { "a;b;c\n1;2;3\n\n1;2\n", "Number of values mismatch at line: 2" },
        { "a\nb;c\n", "Number of values mismatch at line: 1" },
        { std::string ("a;b\n1;2\0junk;x", 14), "OK" }, // a NUL ends a line like a line feed
    };
    for (const auto& c : cases)
    {
        CSVReader reader;
        EXPECT_EQ (reader.parse (c.text.data(), static_cast<int64_t> (c.text.size())).getMessage(), String (c.message))
            << c.text;
    }
}

KORVEL_ONE_THREAD ("CSVReader.ATextOfTinyCellsIsRefusedBeforeItSwells");
TEST (CSVReader, ATextOfTinyCellsIsRefusedBeforeItSwells)
{
    const struct
    {
        std::string text;
        bool refused;
    } cases[] = {
        { std::string (1 << 22, ';'), true },   // four million empty cells in one row
        { std::string (1 << 22, '\n'), false }, // blank lines hold nothing
        { []
          {
              std::string t;
              for (int i = 0; i < 200000; ++i)
                  t += "a\n";
              return t;
          }(),
          false },
        { []
          {
              std::string t;
              for (int i = 0; i < 1200000; ++i)
                  t += "a\n";
              return t;
          }(),
          true }, // beyond the fixed cap
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.substr (0, 8));
        Tavrin::CSVReader reader (';');
        const Tavrin::Result r = reader.parse (c.text.data(), (int64_t)c.text.size());
        EXPECT_EQ (r.failed(), c.refused) << r.getMessage().toStdString();
        if (c.refused)
        {
            EXPECT_EQ (r.getMessage().toStdString(), "The table holds more values than its size allows");
            EXPECT_EQ (reader.getNumRows(), 0);
        }
    }
}
