// The text serializer and the layer-building front of usdwriter.h.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "usd/usdwriter.h"

namespace orvo::usd {

// Builds a layer in memory and prints it as usda text. The free functions above the text class
// fill prims, properties and values, and writeUsdaText walks the result. Prims sit in one flat
// list and refer to their children by index; entry 0 is the root, whose children become the
// top-level prims. Each prim is opened with its metadata and properties, then its children follow,
// then its closing brace. Printing appends to one shared string, so the order of calls is the
// order of the text, and the type name passed along with a value decides how its numbers are
// formatted.
uint32_t addUsdPrim(UsdLayer& r_layer, uint32_t p_parent, const std::string& p_name, const std::string& p_typeName,
                    const std::string& p_specifier) {
  const uint32_t index = uint32_t(r_layer.prims.size());
  r_layer.prims.emplace_back();
  UsdPrimSpec& spec = r_layer.prims.back();
  spec.name = p_name;
  spec.typeName = p_typeName;
  spec.specifier = p_specifier;
  r_layer.prims[p_parent].children.push_back(index);
  return index;
}

// Every field set here is overwritten on the property that addProperty hands back. The returned
// reference lets the caller go on to add metadata or connection targets.
UsdPropertySpec& setUsdAttribute(UsdPrimSpec& r_prim, const std::string& p_name, const std::string& p_typeName,
                                 UsdValue p_value, bool p_custom, bool p_uniform) {
  UsdPropertySpec& property = r_prim.addProperty(p_name);
  property.typeName = p_typeName;
  property.custom = p_custom;
  property.uniform = p_uniform;
  // This must be read before the move below empties p_value. A blocked value counts as a default
  // so that it is written as None, while an empty one leaves a bare declaration with no " = ".
  property.hasDefault = !p_value.empty() || p_value.kind == ValueKind::Blocked;
  property.defaultValue = std::move(p_value);
  return property;
}

// The target list is replaced, not extended, so the property ends up with exactly this one target.
// The type name is cleared because a relationship is written as "rel" and a name.
UsdPropertySpec& setUsdRelationship(UsdPrimSpec& r_prim, const std::string& p_name, const std::string& p_target) {
  UsdPropertySpec& property = r_prim.addProperty(p_name);
  property.relationship = true;
  property.typeName.clear();
  property.targets = {p_target};
  return property;
}

// Adds a schema name at most once and keeps the order in which names were added. Metadata that is
// not yet a dictionary is reset to an empty one first, which drops whatever it held.
void addUsdApiSchema(UsdPrimSpec& r_prim, const std::string& p_schema) {
  if (r_prim.metadata.kind != ValueKind::Dictionary) {
    r_prim.metadata = UsdValue();
    r_prim.metadata.kind = ValueKind::Dictionary;
  }
  const UsdValue* found = r_prim.metadata.find("apiSchemas");
  // The list is edited as a copy and stored back with set at the end. A name already present
  // returns before that, leaving the metadata as it was.
  UsdValue schemas = found ? *found : usdTextArray(ValueKind::Token, {});
  for (const std::string& name : schemas.texts)
    if (name == p_schema) return;
  schemas.texts.push_back(p_schema);
  r_prim.metadata.set("apiSchemas", std::move(schemas));
}

UsdValue usdTuple(const double* p_values, uint32_t p_count) {
  UsdValue value;
  value.kind = ValueKind::Tuple;
  value.width = p_count;
  value.numbers.assign(p_values, p_values + p_count);
  return value;
}

// p_width is the count of numbers in one element: six numbers with width 3 are written as two
// triples. A width of 0 is stored as 1, meaning plain scalars.
UsdValue usdNumberArray(std::vector<double> p_values, uint32_t p_width) {
  UsdValue value;
  value.kind = ValueKind::NumberArray;
  value.width = p_width ? p_width : 1;
  value.numbers = std::move(p_values);
  return value;
}

// The floats stay in their own storage and numbers stays empty, which is how the writer knows it
// has to convert them element by element.
UsdValue usdFloatArray(std::vector<float> p_values, uint32_t p_width) {
  UsdValue value;
  value.kind = ValueKind::NumberArray;
  value.width = p_width ? p_width : 1;
  value.floats = std::move(p_values);
  return value;
}

UsdValue usdIntArray(std::vector<int32_t> p_values) {
  UsdValue value;
  value.kind = ValueKind::NumberArray;
  value.ints = std::move(p_values);
  return value;
}

UsdValue usdTextArray(ValueKind p_kind, std::vector<std::string> p_texts) {
  UsdValue value;
  value.kind = ValueKind::TextArray;
  value.textKind = p_kind;
  value.texts = std::move(p_texts);
  return value;
}

namespace {

enum class NumberForm : uint8_t { Integer, Single, Double };

// Picks the number format from a type name alone. "int[]" gives Integer, "float3" and "color3f"
// give Single, and "double3", "matrix4d" or an empty name fall through to Double.
NumberForm numberForm(const std::string& p_typeName) {
  // Cuts the array suffix so that "float3[]" is judged as "float3". Without a bracket, find gives
  // npos and the whole name is kept.
  const std::string base = p_typeName.substr(0, p_typeName.find('['));
  if (base == "bool" || base.rfind("int", 0) == 0 || base.rfind("uint", 0) == 0 || base == "uchar")
    return NumberForm::Integer;
  if (base.find("float") != std::string::npos || base.find("half") != std::string::npos ||
      (!base.empty() && (base.back() == 'f' || base.back() == 'h')))
    return NumberForm::Single;
  return NumberForm::Double;
}

class TextOut {
 public:
  std::string text;

  void indent(int p_depth) { text.append(size_t(p_depth) * 4, ' '); }

  // Nine significant digits are enough to read a float back exactly, and seventeen do the same for
  // a double. So 0.1 held as a float prints as 0.100000001 in Single form, without the extra
  // digits that Double form would show.
  void number(double p_value, NumberForm p_form) {
    char buffer[40];
    int n = 0;
    // NaN and infinity are handled before the form is looked at, since llround has no meaningful
    // result for them.
    if (std::isnan(p_value)) n = std::snprintf(buffer, sizeof(buffer), "nan");
    else if (std::isinf(p_value)) n = std::snprintf(buffer, sizeof(buffer), p_value < 0 ? "-inf" : "inf");
    else if (p_form == NumberForm::Integer) n = std::snprintf(buffer, sizeof(buffer), "%lld", (long long)std::llround(p_value));
    else if (p_form == NumberForm::Single) n = std::snprintf(buffer, sizeof(buffer), "%.9g", p_value);
    else n = std::snprintf(buffer, sizeof(buffer), "%.17g", p_value);
    text.append(buffer, size_t(n));
  }

  // A quoted string with every character that would end or break it escaped.
  void quoted(const std::string& p_text) {
    text += '"';
    for (const char c : p_text) {
      switch (c) {
        case '"': text += "\\\""; break;
        case '\\': text += "\\\\"; break;
        case '\n': text += "\\n"; break;
        case '\r': text += "\\r"; break;
        case '\t': text += "\\t"; break;
        case '\0': text += "\\0"; break;
        default: text += c; break;
      }
    }
    text += '"';
  }

  // A text that contains '@' would end a single-@ literal early, so it gets the triple delimiter
  // instead.
  void asset(const std::string& p_text) {
    if (p_text.find('@') != std::string::npos) text += "@@@" + p_text + "@@@";
    else text += "@" + p_text + "@";
  }

  void path(const std::string& p_text) { text += "<" + p_text + ">"; }

  void textOf(ValueKind p_kind, const std::string& p_text) {
    if (p_kind == ValueKind::Asset) asset(p_text);
    else if (p_kind == ValueKind::Path) path(p_text);
    else quoted(p_text);
  }

  void tuple(const double* p_values, uint32_t p_count, NumberForm p_form) {
    text += '(';
    for (uint32_t i = 0; i < p_count; ++i) {
      if (i) text += ", ";
      number(p_values[i], p_form);
    }
    text += ')';
  }

  // Appends one value at the current position, with no indent or newline of its own. p_typeName
  // only steers number format and matrix layout; p_value.kind chooses the syntax. p_depth matters
  // only for dictionaries, which span several lines.
  void value(const UsdValue& p_value, const std::string& p_typeName, int p_depth) {
    const NumberForm form = numberForm(p_typeName);
    const bool matrix = p_typeName.rfind("matrix", 0) == 0;
    switch (p_value.kind) {
      case ValueKind::Empty:
      case ValueKind::Blocked: text += "None"; break;
      case ValueKind::Bool: text += p_value.numbers.empty() || p_value.numbers[0] == 0 ? "0" : "1"; break;
      case ValueKind::Number: number(p_value.numbers.empty() ? 0.0 : p_value.numbers[0], form); break;
      case ValueKind::Tuple:
        if (matrix && p_value.numbers.size() == 16) matrixValue(p_value.numbers.data(), form);
        else tuple(p_value.numbers.data(), uint32_t(p_value.numbers.size()), form);
        break;
      case ValueKind::NumberArray: {
        // Guards the division below against a zero width. The division also drops an incomplete
        // last element: seven numbers of width 3 give two tuples.
        const uint32_t width = p_value.width ? p_value.width : 1;
        const size_t count = p_value.numberCount() / width;
        // Doubles as scratch space and as a marker: it is empty when the doubles can be pointed
        // into directly, and holds one element's worth of room when floats or ints must be
        // converted.
        std::vector<double> converted(p_value.numbers.empty() ? width : 0);
        text += '[';
        for (size_t i = 0; i < count; ++i) {
          if (i) text += ", ";
          // Values held in another form than doubles are converted element by element (there is
          // no double storage to point into then).
          const double* element = converted.data();
          if (converted.empty()) {
            element = p_value.numbers.data() + i * width;
          } else {
            for (uint32_t k = 0; k < width; ++k) converted[k] = p_value.numberAt(i * width + k);
          }
          if (matrix && width == 16) matrixValue(element, form);
          else if (width == 1) number(element[0], form);
          else tuple(element, width, form);
        }
        text += ']';
        break;
      }
      case ValueKind::String:
      case ValueKind::Token:
      case ValueKind::Asset:
      case ValueKind::Path: textOf(p_value.kind, p_value.text); break;
      case ValueKind::TextArray:
        text += '[';
        for (size_t i = 0; i < p_value.texts.size(); ++i) {
          if (i) text += ", ";
          textOf(p_value.textKind, p_value.texts[i]);
        }
        text += ']';
        break;
      case ValueKind::Dictionary: dictionary(p_value, p_depth); break;
      case ValueKind::ValueArray:
        text += '[';
        for (size_t i = 0; i < p_value.items.size(); ++i) {
          if (i) text += ", ";
          value(p_value.items[i], p_typeName, p_depth);
        }
        text += ']';
        break;
    }
  }

  // Writes sixteen numbers as four nested tuples in storage order, so the first four form the
  // first row: "( (1, 0, 0, 0), (0, 1, 0, 0), ... )".
  void matrixValue(const double* p_values, NumberForm p_form) {
    text += "( ";
    for (int row = 0; row < 4; ++row) {
      if (row) text += ", ";
      tuple(p_values + row * 4, 4, p_form);
    }
    text += " )";
  }

  // Dictionary entries carry their type in the text, so it is derived from the kind of value. The
  // same name is then passed to value(), which is why plain numbers in dictionaries print in
  // Double form.
  static const char* dictionaryTypeName(const UsdValue& p_value) {
    switch (p_value.kind) {
      case ValueKind::Bool: return "bool";
      case ValueKind::Number: return "double";
      case ValueKind::Tuple: return p_value.numbers.size() == 3 ? "double3" : "double4";
      case ValueKind::String: return "string";
      case ValueKind::Token: return "token";
      case ValueKind::Asset: return "asset";
      case ValueKind::TextArray: return p_value.textKind == ValueKind::Token ? "token[]" : "string[]";
      case ValueKind::NumberArray: return "double[]";
      case ValueKind::Dictionary: return "dictionary";
      default: return "string";
    }
  }

  // The opening brace continues the caller's line, entries go one level deeper, and the closing
  // brace returns to p_depth. Nested dictionaries recurse through value() with the deeper level.
  void dictionary(const UsdValue& p_value, int p_depth) {
    text += "{\n";
    for (size_t i = 0; i < p_value.keys.size() && i < p_value.items.size(); ++i) {
      indent(p_depth + 1);
      const char* type = dictionaryTypeName(p_value.items[i]);
      text += type;
      text += ' ';
      quoted(p_value.keys[i]);
      text += " = ";
      value(p_value.items[i], type, p_depth + 1);
      text += '\n';
    }
    indent(p_depth);
    text += '}';
  }

  // Metadata of a prim or property: one "key = value" per line inside "( ... )".
  void metadata(const UsdValue& p_metadata, int p_depth, const std::vector<UsdArc>* p_references = nullptr) {
    const bool hasItems = p_metadata.kind == ValueKind::Dictionary && !p_metadata.keys.empty();
    const bool hasReferences = p_references && !p_references->empty();
    // With nothing to write, not even the parentheses appear, so callers can call this
    // unconditionally and add their own newline afterwards.
    if (!hasItems && !hasReferences) return;
    text += " (\n";
    if (hasItems) {
      for (size_t i = 0; i < p_metadata.keys.size(); ++i) {
        const std::string& key = p_metadata.keys[i];
        const UsdValue& item = p_metadata.items[i];
        indent(p_depth + 1);
        // Two keys have a spelling of their own in the text: "documentation" is written as "doc",
        // and "apiSchemas" as a prepended list edit. Other keys are written as they stand.
        if (key == "documentation") {
          text += "doc = ";
          std::string doc;
          item.getText(doc);
          quoted(doc);
        } else if (key == "apiSchemas") {
          text += "prepend apiSchemas = ";
          value(item, "token[]", p_depth + 1);
        } else {
          text += key + " = ";
          value(item, item.kind == ValueKind::Number ? "double" : "", p_depth + 1);
        }
        text += '\n';
      }
    }
    if (hasReferences) {
      indent(p_depth + 1);
      text += "prepend references = [";
      for (size_t i = 0; i < p_references->size(); ++i) {
        if (i) text += ", ";
        const UsdArc& arc = (*p_references)[i];
        // The asset and the prim path are written back to back, as in "@a.usda@</Root>". Either
        // may be absent: a path alone refers to a prim in the same layer.
        if (!arc.asset.empty()) asset(arc.asset);
        if (!arc.primPath.empty()) path(arc.primPath);
      }
      text += "]\n";
    }
    indent(p_depth);
    text += ')';
  }

  void property(const UsdPropertySpec& p_property, int p_depth) {
    indent(p_depth);
    if (p_property.custom) text += "custom ";
    if (p_property.uniform) text += "uniform ";
    // A relationship is complete after its name and targets. Without targets it is only declared,
    // since targets() then writes nothing.
    if (p_property.relationship) {
      text += "rel " + p_property.name;
      targets(p_property.targets);
      text += '\n';
      return;
    }
    text += p_property.typeName + " " + p_property.name;
    if (p_property.hasDefault) {
      text += " = ";
      value(p_property.defaultValue, p_property.typeName, p_depth);
    }
    metadata(p_property.metadata, p_depth);
    text += '\n';
    // For an attribute, targets are connections and need a statement of their own, as in "float
    // x.connect = </A.y>". It follows the declaration, so an attribute can have both a default and
    // a connection.
    if (!p_property.targets.empty()) {
      indent(p_depth);
      text += p_property.typeName + " " + p_property.name + ".connect";
      targets(p_property.targets);
      text += '\n';
    }
  }

  // A single target is written bare and several go in brackets: "</A>" against "[</A>, </B>]".
  void targets(const std::vector<std::string>& p_targets) {
    if (p_targets.empty()) return;
    text += " = ";
    if (p_targets.size() == 1) {
      path(p_targets[0]);
      return;
    }
    text += '[';
    for (size_t i = 0; i < p_targets.size(); ++i) {
      if (i) text += ", ";
      path(p_targets[i]);
    }
    text += ']';
  }

  // Writes a prim and everything below it, depth first. A frame stays on the stack while its block
  // is open, and its brace is written only once its children are used up. For A with child B the
  // order is open A, open B, close B, close A. Child links are expected to form a tree.
  void prim(const UsdLayer& p_layer, uint32_t p_index) {
    // Explicit stack: hierarchies of any depth are written without recursion.
    struct Frame {
      uint32_t spec;
      size_t nextChild;
      int depth;
    };
    std::vector<Frame> stack{{p_index, 0, 0}};
    openPrim(p_layer.prims[p_index], 0);
    while (!stack.empty()) {
      Frame& frame = stack.back();
      const UsdPrimSpec& spec = p_layer.prims[frame.spec];
      if (frame.nextChild < spec.children.size()) {
        // nextChild advances before the check below, so a skipped index is not met again. It also
        // has to happen before push_back, which may move the frames and leave the frame reference
        // dangling.
        const uint32_t child = spec.children[frame.nextChild++];
        // Index 0 is the root and can't be a child, and an index past the end names no prim; both
        // are passed over.
        if (child >= p_layer.prims.size() || child == 0) continue;
        const int depth = frame.depth + 1;
        text += '\n';
        openPrim(p_layer.prims[child], depth);
        stack.push_back({child, 0, depth});
        continue;
      }
      indent(frame.depth);
      text += "}\n";
      stack.pop_back();
    }
  }

  // Writes the header, the metadata and the properties but leaves the block open; prim() adds the
  // closing brace after the children. An empty specifier becomes "def", and an empty type name is
  // left out, giving def "A".
  void openPrim(const UsdPrimSpec& p_spec, int p_depth) {
    indent(p_depth);
    text += p_spec.specifier.empty() ? "def" : p_spec.specifier;
    if (!p_spec.typeName.empty()) text += " " + p_spec.typeName;
    text += ' ';
    quoted(p_spec.name);
    metadata(p_spec.metadata, p_depth, &p_spec.references);
    text += '\n';
    indent(p_depth);
    text += "{\n";
    // The loop variable hides the method of the same name, so the call needs this->.
    for (const UsdPropertySpec& property : p_spec.properties) this->property(property, p_depth + 1);
  }
};

}  // namespace

// The header has to be the first line, followed by the layer's own metadata. Of entry 0 only the
// child list is used; its name and properties are not written. A layer without prims yields just
// the header and metadata.
std::string writeUsdaText(const UsdLayer& p_layer) {
  TextOut out;
  out.text = "#usda 1.0\n";
  out.metadata(p_layer.metadata, 0);
  out.text += "\n\n";
  if (!p_layer.prims.empty()) {
    for (const uint32_t child : p_layer.prims[0].children) {
      if (child == 0 || child >= p_layer.prims.size()) continue;
      out.prim(p_layer, child);
      out.text += '\n';
    }
  }
  // The text is a member of a local object, so it would be copied on return without the explicit
  // move.
  return std::move(out.text);
}

}  // namespace orvo::usd
