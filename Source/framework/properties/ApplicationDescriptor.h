#pragma once

#include <cstdint>

#include "core/io/File.h"
#include "core/text/String.h"

namespace Tavrin
{

// The identity of an application built on the framework: names, maker, version in
// text and number form, bundle identifier, architecture and build.
class ApplicationDescriptor
{
public:
    // Positions of the text group read by getText.
    enum TextIndex
    {
        versionText = 0,
        fullVersionText,
        displayNameText,
        extraText,
        architectureText,
        buildText,
        secondaryVersionText,
        numTexts
    };

    // wideVersionForm: number a*10000 + b*100 + c (version a.b.c, full a.b.c.0);
    // otherwise a*1000 + b*100 + c*10 + d (version a.b.c, full a.b.c.d).
    explicit ApplicationDescriptor (bool wideVersionForm);
    virtual ~ApplicationDescriptor() = default;

    // Same product code and byte-equal names; a name without text equals nothing.
    virtual bool operator== (const ApplicationDescriptor& other) const;

    virtual int32_t getProductCode() const { return productCode; }
    virtual int32_t getVersionNumber() const { return versionNumber; }
    virtual int32_t getParameterCount() const { return parameterCount; }

    virtual const String& getName() const { return name; }
    // The short name when there is one, else the name.
    virtual const String& getShortName() const { return shortName.isEmpty() ? name : shortName; }
    virtual const String& getDescription() const { return description; }
    virtual const String& getMaker() const { return maker; }
    virtual const String& getWebAddress() const { return webAddress; }
    virtual const String& getEmail() const { return email; }
    virtual const String& getBundleIdentifier() const { return bundleIdentifier; }
    virtual const String& getDisplayName() const { return texts[displayNameText]; }
    // index must be one of TextIndex (0..6).
    virtual const String& getText (int index) const { return texts[index]; }
    virtual const String& getExtraText() const { return texts[extraText]; }
    virtual const String& getBuild() const { return texts[buildText]; }
    virtual const String& getSecondaryVersion() const { return texts[secondaryVersionText]; }

    virtual void setProductCode (int32_t code) { productCode = code; }
    virtual void setVersionNumber (int32_t number);
    virtual void setParameterCount (int32_t count) { parameterCount = count; }

    virtual void setName (const String& newName);
    virtual void setShortName (const String& newShortName) { shortName = newShortName; }
    virtual void setDescription (const String& newDescription) { description = newDescription; }
    virtual void setMaker (const String& newMaker);
    virtual void setWebAddress (const String& address) { webAddress = address; }
    virtual void setEmail (const String& address) { email = address; }
    virtual void setExtraText (const String& text) { texts[extraText] = text; }
    virtual void setBuild (const String& build) { texts[buildText] = build; }
    virtual void setSecondaryVersion (const String& version) { texts[secondaryVersionText] = version; }
    // Parses a dotted version text into the version number.
    virtual void setVersion (const String& versionText);

    bool usesWideVersionForm() const noexcept { return wideVersionForm; }

    // A four-character code, first character in the most significant byte.
    static constexpr int32_t makeCode (char a, char b, char c, char d) noexcept
    {
        return static_cast<int32_t> ((static_cast<uint32_t> (static_cast<unsigned char> (a)) << 24)
                                     | (static_cast<uint32_t> (static_cast<unsigned char> (b)) << 16)
                                     | (static_cast<uint32_t> (static_cast<unsigned char> (c)) << 8)
                                     | static_cast<uint32_t> (static_cast<unsigned char> (d)));
    }

private:
    void rebuildBundleIdentifier();
    void rebuildDisplayName();

    int32_t productCode = 0;
    int32_t versionNumber = 100;
    int32_t parameterCount = 0;
    String name { "My Application" };
    String shortName { "" };
    String description { "My Application Description" };
    String maker { "Tavrin Amps" };
    String webAddress { "" };
    String email { "" };
    String bundleIdentifier;
    String texts[numTexts];
    bool wideVersionForm;
};

// An application that processes audio: channel counts, the extension of program
// files and the folder of program banks.
class AudioApplicationDescriptor : public ApplicationDescriptor
{
public:
    explicit AudioApplicationDescriptor (bool wideVersionForm) : ApplicationDescriptor (wideVersionForm) {}

    virtual int32_t getNumInputChannels() const { return numInputChannels; }
    virtual int32_t getNumOutputChannels() const { return numOutputChannels; }
    virtual int32_t getNumExtraChannels() const { return numExtraChannels; }
    // The override when it names an existing folder, else "${documents}/<maker>/<name>/Banks"
    // (built once per process, from the descriptor that asks first).
    virtual File getBanksFolder() const;
    virtual const String& getProgramFileExtension() const { return programFileExtension; }
    virtual void setNumInputChannels (int32_t n) { numInputChannels = n; }
    virtual void setNumOutputChannels (int32_t n) { numOutputChannels = n; }
    virtual void setNumExtraChannels (int32_t n) { numExtraChannels = n; }
    virtual void setBanksFolder (const File& folder) { banksFolderOverride = folder; }
    virtual void setProgramFileExtension (const String& extension) { programFileExtension = extension; }

private:
    int32_t numInputChannels = 2;
    int32_t numOutputChannels = 2;
    int32_t numExtraChannels = 0;
    File banksFolderOverride;
    String programFileExtension { "json" };
};

} // namespace Tavrin
