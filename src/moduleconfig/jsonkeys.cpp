/*
 * Reads a JSON text with nlohmann's event parser, building no document, and reports the first key
 * an object repeats or the reason the text cannot be read. A stack holds one level for each object
 * or array still open; the events push, update and pop it, so a key's path is at hand when the
 * repeat turns up. A handler that returns false ends the parse, and the text left in problem is
 * the answer.
 */
#include "moduleconfig/jsonkeys.h"

#include "common/core/text.h"

#include <nlohmann/json.hpp>

#include <set>
#include <vector>

namespace ruvo::moduleconfig {

namespace {

// A long key is cut, so that the path stays readable.
std::string joined(const std::string& path, const std::string& key)
{
    return path.empty() ? shownValue(key) : path + "." + shownValue(key);
}

// Follows where the reader is ("settings.ioLines[2]") and the keys seen in
// each open object; stops at the first key an object already holds.
class RepeatFinder : public nlohmann::json_sax<nlohmann::json> {
public:
    std::string problem;

    bool null() override { return value(); }
    bool boolean(bool) override { return value(); }
    bool number_integer(number_integer_t) override { return value(); }
    bool number_unsigned(number_unsigned_t) override { return value(); }
    bool number_float(number_float_t, const string_t&) override { return value(); }
    bool string(string_t&) override { return value(); }
    bool binary(binary_t&) override { return value(); }
    bool start_object(std::size_t) override { return open(true); }
    bool start_array(std::size_t) override { return open(false); }
    bool end_object() override { return close(); }
    bool end_array() override { return close(); }
    bool key(string_t& key) override
    {
        // A key event comes only inside an open object, so the stack is not empty here.
        Level& level = levels_.back();
        if (!level.keys.insert(key).second) {
            problem = joined(level.path, key) + ": given twice; a key may stand only once in an object";
            return false;
        }
        level.key = key;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override
    {
        problem = std::string("not a JSON document: ") + e.what();
        return false;
    }

private:
    struct Level {
        bool object = false;
        std::string path;
        std::set<std::string> keys;
        std::string key;    // the object's latest key
        std::size_t index = 0; // the array's next element
    };

    std::string childPath() const
    {
        if (levels_.empty())
            return {};
        const Level& parent = levels_.back();
        return parent.object ? joined(parent.path, parent.key) : parent.path + "[" + std::to_string(parent.index) + "]";
    }
    bool value()
    {
        // Counts a finished array element, so that in [1, {...}] the object opens as [1].
        if (!levels_.empty() && !levels_.back().object)
            ++levels_.back().index;
        return true;
    }
    bool open(bool object)
    {
        // childPath runs before the push, while the parent is still on top.
        levels_.push_back({object, childPath(), {}, {}, 0});
        return true;
    }
    bool close()
    {
        // Popped first, so that value counts the closed object or array as one element of the
        // array around it.
        levels_.pop_back();
        return value();
    }

    std::vector<Level> levels_;
};

} // namespace

std::string repeatedKeyProblem(const QByteArray& json)
{
    RepeatFinder finder;
    // The return value can be dropped: both handlers that stop the parse fill problem first.
    nlohmann::json::sax_parse(json.begin(), json.end(), &finder);
    return finder.problem;
}

} // namespace ruvo::moduleconfig
