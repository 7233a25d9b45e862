#include "velloran/text/translation.h"

#include <libintl.h>
#include <unistd.h>

#include <array>
#include <cstdint>

namespace velloran {

std::string Tr(const char* text) {
    // gettext gives the catalogue's header for the empty text.
    return *text == '\0' ? std::string() : std::string(dgettext(kTextDomain, text));
}

std::string Tr(std::string_view text) {
    return Tr(std::string(text).c_str());
}

// ngettext takes an unsigned long, which holds any count here.
static_assert(sizeof(unsigned long) >= sizeof(std::uint64_t));

std::string TrN(const char* singular, const char* plural, std::uint64_t count) {
    return dngettext(kTextDomain, singular, plural, static_cast<unsigned long>(count));
}

std::string TrC(const char* context, const char* text) {
    // pgettext's key: the context, the byte 0x04, the text (gettext.h's own layout).
    std::string key = std::string(context) + '\004' + text;
    const char* translated = dgettext(kTextDomain, key.c_str());
    return translated == key.c_str() ? std::string(text) : std::string(translated);
}

std::string Args(std::string_view text, std::initializer_list<std::string_view> values) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
            const auto index = static_cast<std::size_t>(text[i + 1] - '1');
            if (index < values.size()) {
                result += values.begin()[index];
                ++i;
                continue;
            }
        }
        result += text[i];
    }
    return result;
}

std::string CatalogueFolder(std::string_view executablePath) {
    const std::string_view buildTree = VELLORAN_BUILD_TREE;
    // Inside the build tree means below its folder: "/b/dev-old/x" is not in "/b/dev".
    if (executablePath.size() > buildTree.size() && executablePath.starts_with(buildTree) &&
        executablePath[buildTree.size()] == '/') {
        return std::string(buildTree) + "/locale";
    }
    return VELLORAN_INSTALLED_LOCALE_FOLDER;
}

void BindTranslations() {
    std::array<char, 4096> path{};
    const ssize_t length = readlink("/proc/self/exe", path.data(), path.size() - 1);
    const std::string executable =
        length > 0 ? std::string(path.data(), static_cast<std::size_t>(length)) : std::string();
    bindtextdomain(kTextDomain, CatalogueFolder(executable).c_str());
    // The texts are UTF-8 whatever the locale's character set, like the file names beside them.
    bind_textdomain_codeset(kTextDomain, "UTF-8");
    textdomain(kTextDomain);
}

}  // namespace velloran
