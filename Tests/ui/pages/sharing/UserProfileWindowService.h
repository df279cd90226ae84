#pragma once

// One stand-in for the whole binary that the real window's own sharing manager reaches: its
// address goes into the user's override file and the development account into Settings.json
// before any processor reads them (once per process).

#include <memory>

#include <gtest/gtest.h>

#include "StandinService.h"
#include "support/TemporaryFolder.h"

namespace ProfileTesting
{

class WindowService final : public ::testing::Environment
{
public:
    void SetUp() override;
    void TearDown() override { service.reset(); }

    static KorvelStandin::StandinService* get() noexcept { return instance; }

private:
    KorvelTest::TemporaryFolder store { "korvel-profile-window-store" };
    std::unique_ptr<KorvelStandin::StandinService> service;
    static inline KorvelStandin::StandinService* instance = nullptr;
};

} // namespace ProfileTesting
