#include "core/windows1252.h"

#include "platform/data/code_page.h"

namespace core {

QString fromWindows1252(std::string_view bytes) {
    return data::decodeText(bytes, data::CodePage::Windows1252);
}

std::string toWindows1252(const QString& text) {
    return data::encodeText(text, data::CodePage::Windows1252).toStdString();
}

}  // namespace core
