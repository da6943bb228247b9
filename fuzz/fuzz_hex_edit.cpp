// The hexadecimal edit box's rules over any text, selection, option set and typed
// character: filter, prefix protection, paste check and the conversions.
#include <QString>

#include "fuzz_input.h"
#include "ui/controls/hex_edit_rules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace halvex;
    fuzz::Input input(data, size);
    const uint8_t flags = input.Byte();
    HexEditOptions options;
    options.m_bAllowSpace = flags & 0x01;
    options.m_bAllowMinus = flags & 0x02;
    options.m_bDecimal = flags & 0x04;
    options.m_bAllowColon = flags & 0x08;
    options.m_bTextMode = flags & 0x10;
    options.m_bAllowSeparators = flags & 0x20;
    options.m_bAllowSentinels = flags & 0x40;
    options.m_bAllowLetters = flags & 0x80;
    const std::string textBytes = input.Text();
    const std::string clipBytes = input.Text();
    const QString text = QString::fromUtf8(textBytes.data(), qsizetype(textBytes.size()));
    const QString clip = QString::fromUtf8(clipBytes.data(), qsizetype(clipBytes.size()));
    // Selections as the edit reports them: inside the text, start <= end.
    const int length = int(text.size());
    int a = length ? input.Byte() % (length + 1) : 0;
    int b = length ? input.Byte() % (length + 1) : 0;
    EditSel sel{std::min(a, b), std::max(a, b)};
    const QChar typed(char16_t(input.Byte() | (input.Byte() << 8)));

    FilterTypedChar(options, text, sel, typed);
    HasProtectedPrefix(text);
    BackspaceAllowed(text, sel);
    DeleteKeyAllowed(text, sel);
    CutKeyAllowed(text, sel);
    SelectsPrefixZero(text, sel);
    PasteAllowed(text, sel, clip);
    HasHexLook(text);
    ConvertHexDecimal(text);
    RewriteClipboardText(clip);
    ParseHex32(text);
    ParseDecimal32(text);
    return 0;
}
