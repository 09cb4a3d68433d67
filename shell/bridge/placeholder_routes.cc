/*
 * Builds the one route that reads a body and optional values and passes them to the filler, which
 * replies later; the route keeps a reference, so the filler must outlive it.
 */
#include "shell/bridge/placeholder_routes.h"

namespace corvella {

namespace {

struct ExpandArgs {
  std::string body;
  PlaceholderFiller::Values values;
};

// The reads must stay in the order of ExpandArgs' members, which read_into fills by position.
Result<ExpandArgs> read_expand(const ArgumentReader& args) {
  return read_into<ExpandArgs>(args.text("body"), args.optional_text_map("values"));
}

}  // namespace

std::vector<Route> placeholder_routes(PlaceholderFiller& filler) {
  return {route<Executor::main_later>("expand_placeholders", read_expand,
                                      [&filler](const ExpandArgs& args, const std::string&, Reply reply) {
                                        filler.fill(args.body, args.values, std::move(reply));
                                      })};
}

}  // namespace corvella
