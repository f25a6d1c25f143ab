/*
 * Three lookups for the module protocol: variableWidth() gives the byte width of a variable's
 * value, modelRuleForType() sorts a type value into a rule, and modelOf() turns that rule into the
 * Model that variableWidth() takes. They keep no state, and an id or rule without an answer gives
 * an empty optional.
 */
#include "variables.h"

namespace ruvo::protocol {

std::optional<std::size_t> variableWidth(std::uint8_t id, Model model)
{
    switch (id) {
    case var::Type:
    case var::Versions:
    case var::Supply:
    case var::Warnings:
    case var::Ip:
    case var::Mask:
        return 4;
    case var::ProcessorReset:
    case var::SaveUser:
    case var::RestoreUser:
    case var::RestoreFactory:
        // Zero is still an answer: the id is known but carries no value. Callers must tell it
        // apart from nullopt.
        return 0;
    case var::Mac:
        return 6;
    case var::TcpTimeout:
    case var::Uart:
    case var::Io2Dir:
    case var::Io2State:
    case var::Io3Dir:
    case var::Io3State:
        return 1;
    case var::Name:
        return var::NameLength;
    case var::Io1Dir:
        // Only this id and Io1State have a width that depends on the model.
        return model == Model::DB ? 1 : 4;
    case var::Io1State:
        return model == Model::DB ? 1 : 2;
    case var::Ad0:
    case var::Ad1:
    case var::Ad2:
    case var::Ad3:
    case var::Ad4:
        return 2;
    default:
        // The ids 0x30 to 0x3F are tested as one range, for either model; 0x40 gives nullopt.
        if (id >= var::BoxInput1 && id <= var::BoxInput16)
            return 4;
        return std::nullopt;
    }
}

ModelRule modelRuleForType(std::uint32_t type)
{
    switch (type) {
    case 0x00010000:
    case 0x00010001:
        return ModelRule::DbReduced;
    case 0x00010002:
    case 0x00010003:
        return ModelRule::DbFull;
    case 0x00080000:
    case 0x00080002:
        return ModelRule::Box;
    default:
        return ModelRule::None;
    }
}

std::optional<Model> modelOf(ModelRule rule)
{
    switch (rule) {
    case ModelRule::DbReduced:
    case ModelRule::DbFull:
        return Model::DB;
    case ModelRule::Box:
        return Model::BOX;
    case ModelRule::None:
        break;
    }
    return std::nullopt;
}

} // namespace ruvo::protocol
