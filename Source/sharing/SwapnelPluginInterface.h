#pragma once

struct SwapnelClientConfig;
class AccountSession;

// All the sharing code needs of the plug-in, behind one interface; the plug-in's programs stay
// on its side of it.
class SwapnelPluginInterface
{
public:
    virtual ~SwapnelPluginInterface() = default;

    virtual const SwapnelClientConfig& getClientConfig() = 0;
    virtual AccountSession& getAccountSession() = 0;
};
