#include "framework/properties/ApplicationDescriptor.h"

#include "core/text/StringTokenizer.h"

namespace Tavrin
{

ApplicationDescriptor::ApplicationDescriptor (bool wide) : wideVersionForm (wide)
{
    texts[versionText] = "0.1.0";
    texts[fullVersionText] = "0.1.0.0";
    texts[displayNameText] = "My Application v0.1.0";
    texts[extraText] = "";
    texts[architectureText] = "x86_64";
    texts[buildText] = "0";
    texts[secondaryVersionText] = "0.0.0";
    rebuildBundleIdentifier();
}

bool ApplicationDescriptor::operator== (const ApplicationDescriptor& other) const
{
    if (name.isNull() || other.name.isNull())
        return false;
    return productCode == other.productCode && name == other.name;
}

void ApplicationDescriptor::setName (const String& newName)
{
    name = newName;
    rebuildBundleIdentifier();
    rebuildDisplayName();
}

void ApplicationDescriptor::setMaker (const String& newMaker)
{
    maker = newMaker;
    rebuildBundleIdentifier();
}

void ApplicationDescriptor::setVersionNumber (int32_t number)
{
    versionNumber = number;
    auto part = [] (int32_t v) { return String::formatSigned (v, "%i"); };
    String a, b, c, d;
    if (wideVersionForm)
    {
        a = part (number / 10000);
        b = part ((number % 10000) / 100);
        c = part (number % 100);
        d = "0";
    }
    else
    {
        a = part (number / 1000);
        b = part ((number % 1000) / 100);
        c = part ((number % 100) / 10);
        d = part (number % 10);
    }
    texts[versionText] = a + "." + b + "." + c;
    texts[fullVersionText] = texts[versionText] + "." + d;
    rebuildDisplayName();
}

void ApplicationDescriptor::setVersion (const String& text)
{
    StringTokenizer tokens (text, '.');
    int32_t sum = 0;
    for (int k = 0; tokens.hasMoreTokens(); ++k)
    {
        const int32_t component = tokens.nextToken().getIntValue();
        if (wideVersionForm)
            sum += k == 0 ? component * 10000 : k == 1 ? component * 100 : component;
        else
        {
            static const int32_t weights[] = { 1000, 100, 10, 1 };
            sum += k < 4 ? component * weights[k] : 0;
        }
    }
    setVersionNumber (sum);
}

void ApplicationDescriptor::rebuildBundleIdentifier()
{
    bundleIdentifier = (String ("com.") + maker + "." + name).replace (" ", "").toLowerCase();
}

void ApplicationDescriptor::rebuildDisplayName()
{
    texts[displayNameText] = name + " v" + texts[versionText] + " " + texts[architectureText];
}

File AudioApplicationDescriptor::getBanksFolder() const
{
    if (! banksFolderOverride.getFullPathName().isEmpty() && banksFolderOverride.exists()
        && banksFolderOverride.isDirectory())
        return banksFolderOverride;

    // Made per call: a shared static would give every descriptor the first one's folder.
    return File (String ("${documents}/") + getMaker() + "/" + getName() + "/Banks");
}

} // namespace Tavrin
