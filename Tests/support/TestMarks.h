#pragma once

// Marks a test file gives its own tests, read from the source when ctest starts
// (cmake/KorvelTestMarks.cmake). Each takes gtest filter patterns, quoted:
//   KORVEL_ONE_THREAD ("HallEngine.*", "SpaceReverb.EverySettingStaysBounded");
//
// KORVEL_ONE_THREAD: tests whose work all runs on the test's own thread. They start no worker,
// job, loader, trainer, stand-in server, thread pool or audio thread of ours (JUCE's timer
// thread, which only wakes the message thread, and the idle workers an opened processor starts
// do not count: their hand-overs are other tests' subject). ThreadSanitizer has nothing
// to watch in them, so its stage leaves them to the Release run (ctest label "one_thread").
// A test that is not marked runs in both.
//
// KORVEL_ONE_THREAD_FILE(): every test of this file is such a test. A binary whose every file
// says so is not built under ThreadSanitizer; the Release run fails any of its tests that starts
// a thread after all (Tests/support/one_thread). Read when the tree is configured.
//
// KORVEL_SLOW: tests that take long; ctest starts them first, so a stage does not end waiting
// on them.
#define KORVEL_ONE_THREAD(...) static_assert (true)
#define KORVEL_ONE_THREAD_FILE() static_assert (true)
#define KORVEL_SLOW(...) static_assert (true)
