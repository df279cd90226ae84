#include "StandinFixture.h"

namespace KorvelTest
{

std::string StandinFixture::signIn (const std::string& userName)
{
    const auto reply =
        request (port(), "POST", "/v1/login",
                 { { "authorization", "Bearer " + KorvelStandin::StandinStore::accountTokenFor (userName) } });
    const auto header = reply.header ("Authorization");
    return header.rfind ("Bearer ", 0) == 0 ? header.substr (7) : std::string();
}

} // namespace KorvelTest
