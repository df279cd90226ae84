#pragma once

// The own profile's "Edit Profile" flow behind the sharing page's User button: sign in, fetch
// the profile on a progress job, build the editor on the message thread, wait (on the message
// thread, behind a "Loading" alert, never on a thread holding a lock) until its picture is
// settled or a time-out passes, then show it in the pop-up whose "OK" saves the changes.

#include "sharing/SwapnelClient.h"

namespace Korvel
{
class SwapnelMainComponent;

namespace UserProfileEditFlow
{
// The longest wait for the editor's picture; the pop-up then opens with the fallback and the
// picture fills in when it arrives.
inline constexpr int pictureWaitMs = 15000;
inline constexpr int pollIntervalMs = 10;

// The User button: sign-in (registration offered), then the profile fetched behind "Loading".
void request (SwapnelMainComponent& page);
// A fetched profile: its editor built and shown once the picture is settled.
void show (SwapnelMainComponent& page, const SwapnelClient::UserInfoResponse& response);
} // namespace UserProfileEditFlow

} // namespace Korvel
