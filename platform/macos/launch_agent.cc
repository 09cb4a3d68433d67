/*
 * Builds launch-agent XML in memory from a login-start record. Name, program path and argument
 * each go through one escaping helper and are then joined into a fixed template; nothing is
 * written to disk or checked here.
 */
#include "platform/macos/launch_agent.h"

#include <string_view>

namespace corvella::platform {

namespace {

// One pass over the bytes: the ampersand of a replacement is not escaped again, so R&D becomes
// R&amp;D, and multi-byte UTF-8 goes through the default case unchanged.
std::string xml_escaped(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&apos;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

std::string launch_agent_plist(const LoginStart& start) {
  const std::string label = xml_escaped(start.name);
  const std::string path = xml_escaped(start.program.string());
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
         "<plist version=\"1.0\">\n"
         "  <dict>\n"
         "  <key>Label</key>\n"
         "  <string>" + label + "</string>\n"
         "  <key>ProgramArguments</key>\n"
         "  <array><string>" + path + "</string><string>" + xml_escaped(start.argument) + "</string></array>\n"
         "  <key>RunAtLoad</key>\n"
         "  <true/>\n"
         "  </dict>\n"
         "</plist>";
}

}  // namespace corvella::platform
