// Build tool: turns data/enums.json (the enumeration source shared with the UI) into a C++ header
// with one scoped enum and one name table per enumeration, in the order the JSON lists them.
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: gen_enums ENUMS.json OUT.h\n";
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::cerr << "gen_enums: cannot read " << argv[1] << "\n";
    return 1;
  }
  nlohmann::ordered_json doc;
  try {
    doc = nlohmann::ordered_json::parse(in);
  } catch (const std::exception& e) {
    std::cerr << "gen_enums: " << argv[1] << ": " << e.what() << "\n";
    return 1;
  }
  std::ofstream out(argv[2]);
  out << "// Generated from data/enums.json by gen_enums. Do not edit.\n#pragma once\n"
         "#include \"device/protocol/enum_table.h\"\n\nnamespace quorvex::proto {\n\n";
  for (const auto& [name, members] : doc.items()) {
    out << "enum class " << name << " : int {";
    bool first = true;
    for (const auto& [member, value] : members.items()) {
      out << (first ? "\n  " : ",\n  ") << member << " = " << value.get<int>();
      first = false;
    }
    out << "\n};\n";
    out << "inline constexpr EnumMember k" << name << "Members[] = {";
    for (const auto& [member, value] : members.items()) {
      out << "{\"" << member << "\", " << value.get<int>() << "}, ";
    }
    out << "};\n";
    out << "inline constexpr EnumTable " << name << "Table{\"" << name << "\", k" << name << "Members};\n";
    out << "template <> struct EnumTraits<" << name << "> { static constexpr const EnumTable& table = "
        << name << "Table; };\n\n";
  }
  out << "inline constexpr const EnumTable* kAllEnumTables[] = {";
  for (const auto& [name, members] : doc.items()) out << "&" << name << "Table, ";
  out << "};\n\n}  // namespace quorvex::proto\n";
  return out ? 0 : 1;
}
