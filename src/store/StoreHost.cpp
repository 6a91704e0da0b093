/*
 * Holds the program-wide catalogue values and the store's three installed services, each starting
 * at a built-in default; the setters restore that default on nullptr, so the getters never return
 * a null reference.
 */
#include "store/StoreHost.h"

namespace zz {
QString CatalogPath;
QString UiFontName;
bool CatalogReadOnly = false;
} // namespace zz

namespace zz::store {

namespace {
IStoreHost g_defaultHost;
IIconLibrary g_defaultIcons;
ISearchMatcher g_defaultMatcher;
IStoreHost *g_host = &g_defaultHost;
IIconLibrary *g_icons = &g_defaultIcons;
ISearchMatcher *g_matcher = &g_defaultMatcher;

// The six keys the store names itself; the real library has more.
bool isBuiltinDefault(const QString &key)
{
    // Exactly six characters, "i_000" then a digit 1 to 6: "i_0006" passes, "i_0007" and "i_00010"
    // fail.
    return key.size() == 6 && key.startsWith(QLatin1String("i_000")) && key[5] >= u'1' && key[5] <= u'6';
}
QString orFirst(IIconLibrary &lib, const QString &key)
{
    // Uses virtual calls, so a subclass overriding IconKeyExists or firstKey changes every default
    // key below.
    return lib.IconKeyExists(key) ? key : lib.firstKey();
}
} // namespace

bool IIconLibrary::IconKeyExists(const QString &key) { return isBuiltinDefault(key); }
QString IIconLibrary::GetDefaultDataIconKey() { return orFirst(*this, QStringLiteral("i_0001")); }
QString IIconLibrary::GetDefaultCategoryIconKey() { return orFirst(*this, QStringLiteral("i_0006")); }
QString IIconLibrary::GetDefaultCdIconKey(int32_t mediaType)
{
    // Type 5 gets "i_0002", types 2, 3, 4 and 6 share "i_0003", and any other type goes straight
    // to firstKey().
    switch (mediaType) {
    case 5:
        return orFirst(*this, QStringLiteral("i_0002"));
    case 2:
    case 3:
    case 4:
    case 6:
        return orFirst(*this, QStringLiteral("i_0003"));
    default:
        return firstKey();
    }
}
QString IIconLibrary::GetDefaultDirIconKey() { return orFirst(*this, QStringLiteral("i_0004")); }
QString IIconLibrary::GetDefaultFileIconKey() { return orFirst(*this, QStringLiteral("i_0005")); }
// The name is ignored: every file gets the default file icon.
QString IIconLibrary::GetFileExtensionIcon(const QString &name) { return GetDefaultFileIconKey(); }

void setHost(IStoreHost *h) { g_host = h ? h : &g_defaultHost; }
IStoreHost &host() { return *g_host; }
void setIconLibrary(IIconLibrary *i) { g_icons = i ? i : &g_defaultIcons; }
IIconLibrary &icons() { return *g_icons; }
void setSearchMatcher(ISearchMatcher *m) { g_matcher = m ? m : &g_defaultMatcher; }
ISearchMatcher &searchMatcher() { return *g_matcher; }

} // namespace zz::store
