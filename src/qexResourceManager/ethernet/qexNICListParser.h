// Reads the text of "localcli network nic list": a header line that names
// "Name", a separator line, then one port per line with nine words and a
// free description.
#ifndef QEX_NIC_LIST_PARSER_H
#define QEX_NIC_LIST_PARSER_H

#include <istream>
#include <string>
#include <vector>

#include "NICInterfacesDetailsStruct.h"

namespace qexNICListParser {

enum class Result {
  Complete,   // every line read
  NoHeader,   // line 1 missing or without "Name": nothing read
  ShortLine,  // a port line under nine words: the rows before it were read
};

// Appends the rows of the list to rows; logs the reason of a failure.
Result parse(std::istream& text, std::vector<NICInterfacesDetailsStruct>& rows);

// One port line; false when it holds fewer than nine words.
bool parseRow(const std::string& line, NICInterfacesDetailsStruct& row);

}  // namespace qexNICListParser

#endif
