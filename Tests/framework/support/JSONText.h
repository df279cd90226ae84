#pragma once

#include <string>

#include <gtest/gtest.h>

#include "core/text/JSON.h"

namespace FrameworkTests
{

// The value of a JSON text that must parse.
inline Tavrin::Variant parseJSON (const std::string& text)
{
    Tavrin::Variant v;
    EXPECT_TRUE (Tavrin::JSON::parse (Tavrin::String (text), v).wasOk()) << text;
    return v;
}

} // namespace FrameworkTests
