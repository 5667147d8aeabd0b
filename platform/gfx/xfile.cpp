/*
 * Reads an .x mesh file in text or binary form, optionally compressed, into XMeshData. readXFile
 * checks the 16-byte header, expands compressed bodies through inflateXFile into a copy with an
 * uncompressed header, and turns the body into one token list with the text or binary tokeniser.
 * Parser walks that list: it keeps named top-level Materials, descends through Frames, reads
 * exactly one Mesh with its normals, texture coordinates and material list, and skips every other
 * object. build then splits vertices by position and normal pair and fans each polygon into
 * triangles.
 */
#include "platform/gfx/xfile.h"

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <map>

namespace tarvo::gfx {

namespace {

// The header holds "xof " at offset 0, the format at offset 8 and the float size at offset 12.
constexpr std::size_t kHeaderSize = 16;
constexpr int kMaxDepth = 64; // nesting of objects, bounded for hostile input

// number carries Integer and Real values. text carries Name, String, text-form Guid and Other.
struct Token {
    enum Kind { Name, String, Integer, Real, Guid, Open, Close, Separator, Other };
    Kind kind = Other;
    std::string text;
    double number = 0;
};

// Every failure of the reader: the reason in `error`, then false.
bool fail(std::string& error, std::string why) {
    error = std::move(why);
    return false;
}

// ---- Tokenisers: both forms become one token list. ----

bool tokeniseText(const std::uint8_t* p, std::size_t n, std::vector<Token>& out,
                  std::string& error) {
    std::size_t i = 0;
    auto isNameChar = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
    };
    while (i < n) {
        const char c = static_cast<char>(p[i]);
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '#' || (c == '/' && i + 1 < n && p[i + 1] == '/')) {
            while (i < n && p[i] != '\n') ++i;
        } else if (c == '{' || c == '}') {
            out.push_back({c == '{' ? Token::Open : Token::Close, {}, 0});
            ++i;
        } else if (c == ',' || c == ';') {
            out.push_back({Token::Separator, {}, 0});
            ++i;
        } else if (c == '<') {
            // The GUID's text is what lies between the angle brackets, without them.
            const std::size_t start = ++i;
            while (i < n && p[i] != '>') ++i;
            if (i >= n) return fail(error, "unterminated GUID");
            out.push_back(
                {Token::Guid, std::string(reinterpret_cast<const char*>(p + start), i - start), 0});
            ++i;
        } else if (c == '"') {
            // Strings have no escapes; one ends at the next quote.
            const std::size_t start = ++i;
            while (i < n && p[i] != '"') ++i;
            if (i >= n) return fail(error, "unterminated string");
            out.push_back({Token::String,
                           std::string(reinterpret_cast<const char*>(p + start), i - start), 0});
            ++i;
        } else if (std::isdigit(static_cast<unsigned char>(c)) ||
                   ((c == '-' || c == '+' || c == '.') && i + 1 < n &&
                    (std::isdigit(p[i + 1]) || (p[i + 1] == '.' && c != '.')))) {
            // A number starts with a digit, or with a sign or dot followed by a digit, or with a
            // sign followed by a dot. So "-.5", ".5" and "+3" are numbers, while "-x" is read as a
            // name.
            const std::size_t start = i;
            bool real = false;
            // The run greedily takes digits, signs, dots and exponent letters, so "1-2" is one
            // run.
            while (i < n && (std::isdigit(p[i]) || p[i] == '-' || p[i] == '+' || p[i] == '.' ||
                             p[i] == 'e' || p[i] == 'E')) {
                if (p[i] == '.' || p[i] == 'e' || p[i] == 'E') real = true;
                ++i;
            }
            const std::string text(reinterpret_cast<const char*>(p + start), i - start);
            char* end = nullptr;
            // strtod must consume the whole run, so "1-2" and "1.5e" fail. Overflow such as
            // "1e999" fails the finiteness check.
            const double v = std::strtod(text.c_str(), &end);
            if (end != text.c_str() + text.size() || !std::isfinite(v))
                return fail(error, "bad number '" + text + "'");
            // "3" is an Integer and "3.0" a Real; both keep their value in number.
            out.push_back({real ? Token::Real : Token::Integer, {}, v});
        } else if (isNameChar(c)) {
            const std::size_t start = i;
            while (i < n && isNameChar(static_cast<char>(p[i]))) ++i;
            out.push_back(
                {Token::Name, std::string(reinterpret_cast<const char*>(p + start), i - start), 0});
        } else {
            // Any other character becomes a one-character Other token, which the parser rejects
            // wherever it expects data.
            out.push_back({Token::Other, std::string(1, c), 0});
            ++i;
        }
    }
    return true;
}

bool tokeniseBinary(const std::uint8_t* p, std::size_t n, bool doubles, std::vector<Token>& out,
                    std::string& error) {
    std::size_t i = 0;
    auto word = [&](std::uint16_t& v) {
        // i never passes n, so n - i cannot wrap. Words are read little-endian.
        if (n - i < 2) return false;
        v = static_cast<std::uint16_t>(p[i] | p[i + 1] << 8);
        i += 2;
        return true;
    };
    auto dword = [&](std::uint32_t& v) {
        if (n - i < 4) return false;
        // Dwords are copied in host byte order.
        std::memcpy(&v, p + i, 4);
        i += 4;
        return true;
    };
    auto truncated = [&] { return fail(error, "binary data ends inside a token"); };
    while (i < n) {
        std::uint16_t t;
        if (!word(t)) return truncated();
        std::uint32_t count = 0;
        switch (t) {
        case 1:   // name
        case 2: { // string, followed by its terminator token
            // The length is checked against the bytes left before any are copied.
            if (!dword(count) || n - i < count) return truncated();
            out.push_back({t == 1 ? Token::Name : Token::String,
                           std::string(reinterpret_cast<const char*>(p + i), count), 0});
            i += count;
            if (t == 2) {
                // The terminator token; writers differ on 16 or 32 bits, and no token is 0.
                std::uint16_t terminator;
                if (!word(terminator)) return truncated();
                // If two more zero bytes follow, they are taken as the upper half of a 32-bit
                // terminator. The Separator pushed below keeps string items apart, as ';' does in
                // text.
                if (n - i >= 2 && p[i] == 0 && p[i + 1] == 0) i += 2;
                out.push_back({Token::Separator, {}, 0});
            }
            break;
        }
        case 3: // integer
            if (!dword(count)) return truncated();
            // Any 32-bit value is exact in a double.
            out.push_back({Token::Integer, {}, double(count)});
            break;
        case 5: // GUID
            // The 16 GUID bytes are skipped; the token has no text.
            if (n - i < 16) return truncated();
            i += 16;
            out.push_back({Token::Guid, {}, 0});
            break;
        case 6: // integer list
            // Dividing instead of multiplying keeps count*4 from overflowing. With 10 bytes left,
            // at most 2 integers fit.
            if (!dword(count) || (n - i) / 4 < count) return truncated();
            for (std::uint32_t k = 0; k < count; ++k) {
                std::uint32_t v = 0;
                // This cannot fail: the check above guaranteed count dwords.
                dword(v);
                out.push_back({Token::Integer, {}, double(v)});
            }
            break;
        case 7: { // float list
            // The header's "0064" float size makes each element 8 bytes, otherwise 4.
            const std::size_t size = doubles ? 8 : 4;
            if (!dword(count) || (n - i) / size < count) return truncated();
            for (std::uint32_t k = 0; k < count; ++k) {
                double v;
                if (doubles) {
                    std::memcpy(&v, p + i, 8);
                } else {
                    float f;
                    std::memcpy(&f, p + i, 4);
                    v = f;
                }
                i += size;
                // NaN and infinity are rejected here, as the text form rejects them.
                if (!std::isfinite(v)) return fail(error, "non-finite number");
                out.push_back({Token::Real, {}, v});
            }
            break;
        }
        case 10:
            out.push_back({Token::Open, {}, 0});
            break;
        case 11:
            out.push_back({Token::Close, {}, 0});
            break;
        case 19:
        case 20:
            out.push_back({Token::Separator, {}, 0});
            break;
        case 31:
            // A template definition then reads as an object named "template", which the parser
            // skips to its closing brace.
            out.push_back({Token::Name, "template", 0});
            break;
        default:
            // Template syntax only occurs inside template definitions, and skipRest looks at
            // nothing but braces there.
            if ((t >= 12 && t <= 18) || (t >= 40 && t <= 53)) {
                out.push_back({Token::Other, {}, 0}); // template syntax
                break;
            }
            return fail(error, "unknown binary token " + std::to_string(t));
        }
    }
    return true;
}

// ---- The object parser over the token list. ----

class Parser {
  public:
    // Keeps references to the tokens, the mesh and the error string; all three must outlive the
    // parser.
    Parser(const std::vector<Token>& tokens, XMeshData& mesh, std::string& error)
        : t_(tokens), mesh_(mesh), error_(error) {}

    // Reads top-level objects until the tokens run out; a file without a Mesh fails.
    bool file() {
        while (pos_ < t_.size()) {
            if (!object(0, true)) return false;
        }
        if (!foundMesh_) return fail("no Mesh object");
        return true;
    }

  private:
    // The first reason is kept: an object that fails makes its parents fail too.
    bool fail(std::string why) {
        // The first failure's reason stays; every enclosing object that then fails returns false
        // without overwriting it.
        if (!error_.empty()) return false;
        return gfx::fail(error_, std::move(why));
    }
    bool atEnd() const { return pos_ >= t_.size(); }
    const Token& peek() const { return t_[pos_]; }

    void skipSeparators() {
        while (!atEnd() && peek().kind == Token::Separator) ++pos_;
    }
    bool number(double& v) {
        skipSeparators();
        if (atEnd() || (peek().kind != Token::Integer && peek().kind != Token::Real))
            return fail("number expected");
        v = t_[pos_++].number;
        return true;
    }
    bool real(float& v) {
        double d;
        if (!number(d)) return false;
        v = static_cast<float>(d);
        return true;
    }
    // A count or an index: a whole number within 0..limit.
    bool whole(std::uint32_t& v, std::uint64_t limit) {
        double d;
        if (!number(d)) return false;
        // With limit 10, 10 passes, while 10.5, -1 and 11 fail.
        if (d < 0 || d != std::floor(d) || d > double(limit))
            return fail("count or index out of range");
        v = static_cast<std::uint32_t>(d);
        return true;
    }
    // Counts are bounded by what is left, so damaged counts never allocate much.
    std::uint64_t left() const { return t_.size() - pos_; }

    // name [instance-name] { [guid] data... children... }
    bool object(int depth, bool topLevel) {
        if (depth > kMaxDepth) return fail("objects nested too deep");
        if (peek().kind != Token::Name) {
            // A stray top-level separator is consumed one per call.
            if (topLevel && peek().kind == Token::Separator) return ++pos_, true;
            return fail("object name expected");
        }
        const std::string type = t_[pos_++].text;
        std::string instance;
        if (!atEnd() && peek().kind == Token::Name) instance = t_[pos_++].text;
        if (atEnd() || peek().kind != Token::Open) return fail("'{' expected after " + type);
        ++pos_;
        if (!atEnd() && peek().kind == Token::Guid) ++pos_;
        if (type == "Mesh") return meshObject(depth);
        if (type == "Material") {
            XMaterial m;
            if (!materialBody(m, depth)) return false;
            // Named top-level materials are kept for references from a MeshMaterialList, with a
            // later same-named one replacing the earlier. Unnamed top-level materials are dropped.
            if (!instance.empty()) namedMaterials_[instance] = m;
            return true;
        }
        if (type == "Frame")
            return children(depth, [&](const std::string& child, int d) {
                // Only Mesh and Frame children of a Frame are read, so a Mesh can sit in Frames at
                // any depth up to kMaxDepth; other children are skipped.
                return child == "Mesh" || child == "Frame" ? object(d, false) : skipObject(d);
            });
        // Unknown types, templates among them, are skipped to their matching brace.
        return skipRest(depth);
    }

    // Skips to the matching '}' of an object whose '{' was read.
    bool skipRest(int depth) {
        // level counts open braces, starting at 1 for the '{' already read.
        int level = 1;
        while (!atEnd()) {
            const Token::Kind k = t_[pos_++].kind;
            if (k == Token::Open && ++level > kMaxDepth + depth)
                return fail("objects nested too deep");
            if (k == Token::Close && --level == 0) return true;
        }
        return fail("object not closed");
    }
    bool skipObject(int depth) {
        // The current token must be the child's name; any instance name or GUID before the '{' is
        // passed over.
        ++pos_; // type name
        while (!atEnd() && peek().kind != Token::Open) ++pos_;
        if (atEnd()) return fail("'{' expected");
        ++pos_;
        return skipRest(depth + 1);
    }

    // Child objects and references up to the closing '}'.
    template <typename F> bool children(int depth, F&& child) {
        while (true) {
            skipSeparators();
            if (atEnd()) return fail("object not closed");
            const Token& t = peek();
            if (t.kind == Token::Close) return ++pos_, true;
            if (t.kind == Token::Open) { // a reference { name }
                ++pos_;
                std::string name;
                // A reference's name is the last Name before the first '}'.
                while (!atEnd() && peek().kind != Token::Close) {
                    if (peek().kind == Token::Name) name = peek().text;
                    ++pos_;
                }
                if (atEnd()) return fail("reference not closed");
                ++pos_;
                // Only inside a MeshMaterialList does a reference change the mesh.
                if (!reference(name)) return false;
                continue;
            }
            // Bare numbers or strings after an object's data are an error here.
            if (t.kind != Token::Name) return fail("unexpected data in object");
            if (!child(t.text, depth + 1)) return false;
        }
    }
    bool reference(const std::string& name) {
        if (!inMaterialList_) return true;
        auto it = namedMaterials_.find(name);
        // The name must belong to a top-level Material parsed earlier in the token order, since
        // namedMaterials_ fills as the file is read.
        if (it == namedMaterials_.end()) return fail("unknown material '" + name + "'");
        mesh_.materials.push_back(it->second);
        return true;
    }

    bool materialBody(XMaterial& m, int depth) {
        Material& mat = m.material;
        // Eleven numbers, in order: diffuse RGBA, power, specular RGB and emissive RGB. Ambient
        // keeps its default of zero.
        if (!real(mat.diffuse.r) || !real(mat.diffuse.g) || !real(mat.diffuse.b) ||
            !real(mat.diffuse.a) || !real(mat.power) || !real(mat.specular.r) ||
            !real(mat.specular.g) || !real(mat.specular.b) || !real(mat.emissive.r) ||
            !real(mat.emissive.g) || !real(mat.emissive.b))
            return false;
        mat.specular.a = mat.emissive.a = 1.0f;
        return children(depth, [&](const std::string& child, int d) {
            // Both spellings are accepted; any other child is skipped.
            if (child != "TextureFilename" && child != "TextureFileName") return skipObject(d);
            ++pos_;
            if (!atEnd() && peek().kind == Token::Name) ++pos_;
            if (atEnd() || peek().kind != Token::Open) return fail("'{' expected");
            ++pos_;
            skipSeparators();
            // Without a string the filename stays empty, and the rest of the child is skipped.
            if (!atEnd() && peek().kind == Token::String) m.textureFilename = t_[pos_++].text;
            return skipRest(d);
        });
    }

    bool meshObject(int depth) {
        if (foundMesh_) return fail("more than one Mesh"); // the demo's meshes hold one each
        foundMesh_ = true;
        std::uint32_t nVertices, nFaces;
        // A vertex takes at least 3 tokens, so a count over a third of the tokens left cannot be
        // met and fails before the resize. With 30 tokens left, at most 10 vertices pass.
        if (!whole(nVertices, left() / 3)) return false;
        positions_.resize(nVertices);
        for (Vector3& v : positions_)
            if (!real(v.x) || !real(v.y) || !real(v.z)) return false;
        // A face takes at least 4 tokens: its corner count and three indices.
        if (!whole(nFaces, left() / 4)) return false;
        faces_.resize(nFaces);
        for (auto& f : faces_) {
            std::uint32_t k;
            if (!whole(k, left())) return false;
            if (k < 3) return fail("face with fewer than three corners");
            f.resize(k);
            // Each index must be below nVertices; with no vertices every index fails.
            for (std::uint32_t& idx : f)
                if (!whole(idx, nVertices ? nVertices - 1 : 0) || nVertices == 0)
                    return fail("face index out of range");
        }
        std::vector<Vector3> normals;
        std::vector<std::vector<std::uint32_t>> normalFaces;
        std::vector<Vector2> uv;
        std::vector<std::uint32_t> faceMaterials;
        bool sawMaterials = false;
        const bool ok = children(depth, [&](const std::string& child, int d) {
            const std::size_t start = pos_;
            if (child == "MeshNormals") {
                if (!enter()) return false;
                std::uint32_t n, nf;
                if (!whole(n, left() / 3)) return false;
                normals.resize(n);
                for (Vector3& v : normals)
                    if (!real(v.x) || !real(v.y) || !real(v.z)) return false;
                if (!whole(nf, left() / 4)) return false;
                // Normal faces pair one to one with position faces, so corner c of face f has both
                // a position and a normal index.
                if (nf != faces_.size()) return fail("MeshNormals face count differs");
                normalFaces.resize(nf);
                for (std::uint32_t f = 0; f < nf; ++f) {
                    std::uint32_t k;
                    if (!whole(k, left())) return false;
                    if (k != faces_[f].size()) return fail("MeshNormals face size differs");
                    normalFaces[f].resize(k);
                    for (std::uint32_t& idx : normalFaces[f])
                        if (n == 0 || !whole(idx, n - 1)) return fail("normal index out of range");
                }
                return children(d, [&](const std::string&, int dd) { return skipObject(dd); });
            }
            if (child == "MeshTextureCoords") {
                if (!enter()) return false;
                std::uint32_t n;
                if (!whole(n, left() / 2)) return false;
                // Texture coordinates are indexed by position index, one per vertex.
                if (n != nVertices)
                    return fail("MeshTextureCoords count differs from the vertices");
                uv.resize(n);
                for (Vector2& v : uv)
                    if (!real(v.x) || !real(v.y)) return false;
                return children(d, [&](const std::string&, int dd) { return skipObject(dd); });
            }
            if (child == "MeshMaterialList") {
                if (!enter()) return false;
                sawMaterials = true;
                std::uint32_t nMaterials, nIndexes;
                if (!whole(nMaterials, left()) || !whole(nIndexes, left())) return false;
                // Fewer indices than faces are allowed; build pads the rest.
                if (nIndexes > faces_.size()) return fail("more material indices than faces");
                faceMaterials.resize(nIndexes);
                for (std::uint32_t& m : faceMaterials)
                    if (!whole(m, nMaterials ? nMaterials - 1 : 0) || nMaterials == 0)
                        return fail("material index out of range");
                inMaterialList_ = true;
                // Materials added by the list, whether inline or by reference, are counted against
                // nMaterials.
                const std::size_t before = mesh_.materials.size();
                const bool r = children(d, [&](const std::string& c, int dd) {
                    if (c != "Material") return skipObject(dd);
                    ++pos_;
                    if (!atEnd() && peek().kind == Token::Name) ++pos_;
                    if (atEnd() || peek().kind != Token::Open) return fail("'{' expected");
                    ++pos_;
                    if (!atEnd() && peek().kind == Token::Guid) ++pos_;
                    XMaterial m;
                    if (!materialBody(m, dd)) return false;
                    mesh_.materials.push_back(m);
                    return true;
                });
                inMaterialList_ = false;
                if (!r) return false;
                if (mesh_.materials.size() - before != nMaterials)
                    return fail("MeshMaterialList material count differs");
                return true;
            }
            (void)start;
            // Any other Mesh child is skipped.
            return skipObject(d);
        });
        if (!ok) return false;
        return build(normals, normalFaces, uv, faceMaterials, sawMaterials);
    }

    // Reads "Name [instance] { [guid]" of a child whose name is the current token.
    bool enter() {
        ++pos_;
        if (!atEnd() && peek().kind == Token::Name) ++pos_;
        if (atEnd() || peek().kind != Token::Open) return fail("'{' expected");
        ++pos_;
        if (!atEnd() && peek().kind == Token::Guid) ++pos_;
        return true;
    }

    bool build(const std::vector<Vector3>& normals,
               const std::vector<std::vector<std::uint32_t>>& normalFaces,
               const std::vector<Vector2>& uv, std::vector<std::uint32_t> faceMaterials,
               bool sawMaterials) {
        // Faces beyond the material indices take the last index.
        if (sawMaterials && !faceMaterials.empty())
            faceMaterials.resize(faces_.size(), faceMaterials.back());
        else
            faceMaterials.assign(faces_.size(), 0);
        // Normals are used only when MeshNormals was read.
        mesh_.hasNormals = !normalFaces.empty();
        // Each distinct (position index, normal index) pair becomes one output vertex. A cube
        // corner shared by three faces with three different normals becomes three vertices, while
        // a repeated pair reuses its vertex. Without normals the key's second half is always
        // UINT32_MAX, so positions are shared.
        std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> split;
        for (std::size_t f = 0; f < faces_.size(); ++f) {
            std::vector<std::uint32_t> corners;
            for (std::size_t c = 0; c < faces_[f].size(); ++c) {
                const std::uint32_t p = faces_[f][c];
                const std::uint32_t nidx = mesh_.hasNormals ? normalFaces[f][c] : UINT32_MAX;
                auto [it, inserted] =
                    split.try_emplace({p, nidx}, std::uint32_t(mesh_.positions.size()));
                if (inserted) {
                    // The check comes before the push, so the output never holds more than 65535
                    // vertices.
                    if (mesh_.positions.size() >= 65535) return fail("more than 65535 vertices");
                    mesh_.positions.push_back(positions_[p]);
                    mesh_.normals.push_back(mesh_.hasNormals ? normals[nidx] : Vector3{});
                    mesh_.texCoords.push_back(uv.empty() ? Vector2{} : uv[p]);
                }
                corners.push_back(it->second);
            }
            // Fans the polygon from its first corner: corners a, b, c, d give (a,b,c) and (a,c,d),
            // each triangle taking the face's material index.
            for (std::size_t c = 1; c + 1 < corners.size(); ++c) {
                mesh_.indices.insert(mesh_.indices.end(), {corners[0], corners[c], corners[c + 1]});
                mesh_.attributes.push_back(faceMaterials[f]);
            }
        }
        return true;
    }

    const std::vector<Token>& t_;
    XMeshData& mesh_;
    std::string& error_;
    std::size_t pos_ = 0;
    bool foundMesh_ = false;
    bool inMaterialList_ = false;
    std::vector<Vector3> positions_;
    std::vector<std::vector<std::uint32_t>> faces_;
    std::map<std::string, XMaterial> namedMaterials_;
};

} // namespace

// The data is the 16-byte header, a 4-byte total size, then blocks, each with a 16-bit unpacked
// size, a 16-bit packed size counting the two "CK" bytes, those bytes and raw deflate data.
bool inflateXFile(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& out,
                  std::string& error) {
    if (size < kHeaderSize + 4) return fail(error, "compressed file too short");
    std::uint32_t total;
    std::memcpy(&total, data + kHeaderSize, 4);
    // The total includes the 16 header bytes.
    if (total < kHeaderSize) return fail(error, "bad unpacked size");
    const std::size_t bodySize = total - kHeaderSize;
    // Each block holds at most 32 KiB unpacked and at least 2 bytes packed.
    if (bodySize > (size / 4 + 1) * 32768) return fail(error, "unpacked size out of range");
    out.assign(data, data + kHeaderSize);
    // The format field becomes "txt " or "bin ", so readXFile reads the expansion as an
    // uncompressed file.
    std::memcpy(out.data() + 8, std::memcmp(data + 8, "tzip", 4) == 0 ? "txt " : "bin ", 4);
    out.reserve(kHeaderSize + bodySize);
    std::size_t i = kHeaderSize + 4;
    while (out.size() - kHeaderSize < bodySize) {
        if (size - i < 4) return fail(error, "compressed block header missing");
        const std::size_t unpacked = data[i] | data[i + 1] << 8;
        const std::size_t packed = data[i + 2] | data[i + 3] << 8;
        i += 4;
        if (packed < 2 || size - i < packed) return fail(error, "compressed block truncated");
        if (data[i] != 'C' || data[i + 1] != 'K') return fail(error, "compressed block without CK");
        // A block must not run past the declared total, or it would overrun the reserved output.
        if (unpacked == 0 || unpacked > 32768 || out.size() - kHeaderSize + unpacked > bodySize)
            return fail(error, "compressed block size out of range");

        z_stream z{};
        // Negative window bits select raw deflate, with no zlib header or checksum.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return fail(error, "zlib");
        // Each block continues from the data before it.
        const std::size_t have = out.size() - kHeaderSize;
        // The preset dictionary is the last 32 KiB or less of the output so far, so
        // back-references into earlier blocks resolve.
        if (have > 0) {
            const std::size_t dict = std::min<std::size_t>(have, 32768);
            inflateSetDictionary(&z, out.data() + out.size() - dict, static_cast<uInt>(dict));
        }
        const std::size_t start = out.size();
        out.resize(start + unpacked);
        z.next_in = const_cast<Bytef*>(data + i + 2);
        z.avail_in = static_cast<uInt>(packed - 2);
        z.next_out = out.data() + start;
        z.avail_out = static_cast<uInt>(unpacked);
        const int r = inflate(&z, Z_FINISH);
        inflateEnd(&z);
        // The block must fill exactly its declared unpacked size; Z_OK and Z_BUF_ERROR count only
        // when it did.
        if ((r != Z_STREAM_END && r != Z_BUF_ERROR && r != Z_OK) || z.avail_out != 0)
            return fail(error, "compressed block damaged");
        i += packed;
    }
    return true;
}

bool readXFile(const void* data, std::size_t size, XMeshData& mesh, std::string& error) {
    // Cleared first, so a failure never leaves an earlier mesh or error behind.
    mesh = {};
    error.clear();
    const auto* p = static_cast<const std::uint8_t*>(data);
    if (!p || size < kHeaderSize || std::memcmp(p, "xof ", 4) != 0)
        return fail(error, "not an .x file");
    const std::string format(reinterpret_cast<const char*>(p + 8), 4);
    const std::string floatSize(reinterpret_cast<const char*>(p + 12), 4);
    // The float size only affects binary float lists; text numbers are parsed from their text
    // either way.
    if (floatSize != "0032" && floatSize != "0064") return fail(error, "bad float size");
    std::vector<std::uint8_t> expanded;
    if (format == "tzip" || format == "bzip") {
        if (!inflateXFile(p, size, expanded, error)) return false;
        p = expanded.data();
        size = expanded.size();
    } else if (format != "txt " && format != "bin ") {
        return fail(error, "unknown .x format '" + format + "'");
    }
    std::vector<Token> tokens;
    // Read from the possibly rewritten header, so "bzip" has become "bin " here.
    const bool binary = std::memcmp(p + 8, "bin ", 4) == 0;
    const bool ok = binary ? tokeniseBinary(p + kHeaderSize, size - kHeaderSize,
                                            floatSize == "0064", tokens, error)
                           : tokeniseText(p + kHeaderSize, size - kHeaderSize, tokens, error);
    if (!ok) return false;
    Parser parser(tokens, mesh, error);
    if (!parser.file()) {
        // A failed parse leaves no partial mesh behind.
        mesh = {};
        return false;
    }
    return true;
}

} // namespace tarvo::gfx
