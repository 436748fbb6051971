#pragma once
// Numbers shown through a picture such as "$,0.00;($,0.00)": "0" a digit always shown, "#" a
// digit shown when significant, "." the decimal point, a "," before the decimal point turns on
// thousands separators, text in quotes and any other character is copied. Up to three sections
// separated by ";" serve positive, negative and zero values; the negative section shows the value
// without its minus sign. The separators are always "." and ",", whatever the desktop's locale,
// so that an amount reads the same on every machine.

#include <QString>

namespace core {

QString FormatFloat(const QString& format, double value);

}  // namespace core
