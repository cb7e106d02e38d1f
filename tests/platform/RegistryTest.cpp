// The registry's fields and operations, and how values compare in checks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Component.h"
#include "platform/Engine.h"
#include "platform/Log.h"
#include "platform/Registry.h"
#include "platform/Scene.h"

namespace busline {

namespace {

// Describes a few small component types to the registry, then reads, writes and calls their
// members by name and compares the outcome with the C++ members themselves. The fixture loads an
// empty scene holding one RgVehicle, and set and get go through that vehicle's TypeInfo. A write
// answers with a text, empty when the value was taken and a reason when it was refused, while an
// operation called with bad arguments throws ValueError. The later tests turn to references
// between components and to the looser equality that checks use.
enum class RgGear { Park, Drive, Reverse };

class RgBase : public Component {
public:
    static void reflect(TypeBuilder<RgBase>& type);

    int baseValue = 1;
    void Reset() { baseValue = 0; }
};

class RgVehicle : public RgBase {
public:
    static void reflect(TypeBuilder<RgVehicle>& type);

    float speed = 0;
    RgGear gear = RgGear::Park;
    std::vector<std::string> names;
    std::string lastGreeting;
    int clicks = 0;
    void Greet(const std::string& who, int times) {
        lastGreeting.clear();
        for (int i = 0; i < times; ++i) lastGreeting += who;
    }
    int Twice(int n) { return 2 * n; }
    float limit() const { return limit_; }
    // A negative limit is stored as 0, so a test can tell a write through the setter from one
    // straight into the member.
    void setLimit(float v) { limit_ = v < 0 ? 0 : v; }
    int seats() const { return seats_; }
    void setSeats(int n) { seats_ = n; }
    static int fleetSize;

private:
    // A copy that does not carry the limit over shows this starting value again.
    float limit_ = 10;
    int seats_ = 40;
    int odometer = 0;  // registered although private
};
int RgVehicle::fleetSize = 3;

class RgAbstract : public Component {
public:
    static void reflect(TypeBuilder<RgAbstract>& type);
    virtual int wheels() const = 0;
};

}  // namespace
}  // namespace busline

// The names stand in the order of the enumerators, so position and value agree: "Drive" is 1,
// "Reverse" is 2, and 3 names nothing.
BUSLINE_ENUM_NAMES(busline::RgGear, "Park", "Drive", "Reverse");

namespace busline {

BUSLINE_REGISTER(RgBase) {
    type.field(BUSLINE_MEMBER(baseValue)).op(BUSLINE_MEMBER(Reset));
}
// The base is given by its registered name, through which baseValue and Reset are found on a
// vehicle too. limit and seats are both written through setters, but seats, as a stored property,
// is also copied with the object.
BUSLINE_REGISTER(RgVehicle) {
    type.base("RgBase")
        .field(BUSLINE_MEMBER(speed))
        .field(BUSLINE_MEMBER(gear))
        .field(BUSLINE_MEMBER(names))
        .readOnly(BUSLINE_MEMBER(clicks))
        .property(BUSLINE_MEMBER(limit), &RgVehicle::setLimit)
        .storedProperty(BUSLINE_MEMBER(seats), &RgVehicle::setSeats)
        .readOnly(BUSLINE_MEMBER(odometer))
        .getter(BUSLINE_MEMBER(fleetSize))
        .getter("doubled", [](RgVehicle& v) { return v.clicks * 2; })
        .op(BUSLINE_MEMBER(Greet))
        .op(BUSLINE_MEMBER(Twice));
}
// The registered name differs from the class name, so a lookup by text must ask for "RgWheeled".
// The empty body adds no fields or operations.
BUSLINE_REGISTER_AS(RgAbstract, "RgWheeled") {}

namespace {

class RegistryTest : public ::testing::Test {
protected:
    // The scene has to be loaded before the bus can be created in it. The scene owns the
    // component, so v_ is a plain pointer that is good while the engine keeps that scene.
    void SetUp() override {
        Log::setEcho(false);
        engine_.loadEmpty();
        v_ = engine_.scene().createObject("Bus").addComponent<RgVehicle>();
        type_ = &v_->type();
    }
    // The name must be a registered field, as the looked-up pointer is used at once.
    std::string set(const char* field, const Value& value) {
        return type_->field(field)->set(*v_, value);
    }
    Value get(const char* field) { return type_->field(field)->get(*v_); }
    Engine engine_;
    RgVehicle* v_ = nullptr;
    const TypeInfo* type_ = nullptr;
};

TEST_F(RegistryTest, FieldsConvertAndRefuseWrongKinds) {
    EXPECT_EQ(set("speed", Value(3)), "");
    EXPECT_FLOAT_EQ(v_->speed, 3.f);
    EXPECT_NE(set("speed", Value("fast")), "");
    EXPECT_NE(set("speed", Value(true)), "") << "a bool is not a number";
    EXPECT_EQ(set("gear", Value("Drive")), "");
    EXPECT_EQ(v_->gear, RgGear::Drive);
    // A number picks the enumerator with that value, so 2 gives Reverse. The refusals below are
    // then checked against Reverse, which differs from the starting Park.
    EXPECT_EQ(set("gear", Value(2)), "");
    EXPECT_EQ(v_->gear, RgGear::Reverse);
    EXPECT_NE(set("gear", Value("Fly")), "");
    EXPECT_NE(set("gear", Value(3)), "") << "out of the enumeration's range";
    EXPECT_EQ(v_->gear, RgGear::Reverse) << "a refused value leaves the field alone";
    EXPECT_EQ(set("names", Value(ValueList{Value("a"), Value("b")})), "");
    EXPECT_EQ(v_->names, (std::vector<std::string>{"a", "b"}));
    // The first item would convert and the second is no text, so this shows whether a
    // half-converted list reaches the field.
    EXPECT_NE(set("names", Value(ValueList{Value("a"), Value(1)})), "");
    EXPECT_EQ(v_->names.size(), 2u) << "a list is taken whole or not at all";
    // 1 << 40 is 1099511627776, which fits the int64 inside the value but not the int field, whose
    // largest value is 2147483647.
    EXPECT_EQ(set("baseValue", Value(int64_t(1) << 40)), "integer out of range: 1099511627776");
}

// Whole numbers past what 64 bits hold are refused like any other out-of-range
// number, for int and enumeration fields and for int arguments alike.
TEST_F(RegistryTest, NumbersBeyondSixtyFourBitsAreRefusedBeforeAnyConversion) {
    const OperationInfo* twice = type_->operation("Twice");
    // The last two sit right at the edges: 9223372036854775808 is 2^63, one more than the largest
    // int64, and -9223372036854777856 is the next double below -2^63, as doubles there are 2048
    // apart.
    for (const double huge : {1e300, -1e300, 9223372036854775808.0, -9223372036854777856.0}) {
        SCOPED_TRACE(huge);
        int64_t n = 0;
        EXPECT_FALSE(Value(huge).toInt(n));
        // rfind from position 0 can match only at the very start, so this tests the prefix and
        // leaves open how the huge number is printed.
        EXPECT_EQ(set("baseValue", Value(huge)).rfind("integer out of range", 0), 0u);
        EXPECT_NE(set("gear", Value(huge)), "");
        EXPECT_THROW(twice->call(*v_, {Value(huge)}), ValueError);
    }
    int64_t n = 0;
    EXPECT_TRUE(Value(-9223372036854775808.0).toInt(n)) << "the lowest int64 is exact";
    EXPECT_EQ(n, INT64_MIN);
    // NaN is neither too large nor too small, so a check made of two range comparisons alone could
    // let it through.
    EXPECT_FALSE(Value(std::nan("")).toInt(n));
    EXPECT_EQ(v_->baseValue, 1) << "a refused value leaves the field alone";
    EXPECT_EQ(v_->gear, RgGear::Park);
}

TEST_F(RegistryTest, BaseFieldsPropertiesAndGettersAreFound) {
    EXPECT_NE(type_->field("baseValue"), nullptr);
    EXPECT_NE(type_->operation("Reset"), nullptr);
    EXPECT_TRUE(type_->isA("RgBase"));
    // Asking for the base's name finds the derived component, so callers need not know the exact
    // type.
    EXPECT_EQ(v_->gameObject().getComponent("RgBase"), v_);
    EXPECT_TRUE(type_->field("clicks")->readOnly);
    // The write counts as taken although the setter changes the value: -5 goes in and 0 is stored.
    EXPECT_EQ(set("limit", Value(-5)), "");
    EXPECT_FLOAT_EQ(v_->limit(), 0.f) << "properties go through the setter";
    v_->clicks = 4;
    EXPECT_TRUE(valuesEqual(get("doubled"), Value(8)));
    EXPECT_FALSE(type_->field("doubled")->serialized);
    auto all = type_->allFields();
    // Stops here when the list is empty, since front() on an empty vector is undefined.
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.front()->name, "baseValue") << "base fields first";
}

TEST_F(RegistryTest, StoredPropertiesAreCopiedWithTheObjectPlainOnesAreNot) {
    // Both values move away from their defaults, limit from 10 to 3 and seats from 40 to 12, so
    // the copy shows which of them travelled.
    EXPECT_EQ(set("limit", Value(3)), "");
    EXPECT_EQ(set("seats", Value(12)), "");
    auto* copy = engine_.scene().instantiate(v_->gameObject()).getComponent<RgVehicle>();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->seats(), 12);
    EXPECT_FLOAT_EQ(copy->limit(), 10.f);
    EXPECT_TRUE(type_->field("seats")->serialized);
    EXPECT_FALSE(type_->field("limit")->serialized);
}

TEST_F(RegistryTest, StaticMembersPrivateMembersAndAbstractTypesRegister) {
    EXPECT_TRUE(valuesEqual(get("fleetSize"), Value(3)));
    RgVehicle::fleetSize = 5;
    EXPECT_TRUE(valuesEqual(get("fleetSize"), Value(5))) << "read when asked, not at registration";
    EXPECT_TRUE(type_->field("fleetSize")->readOnly);
    EXPECT_TRUE(valuesEqual(get("odometer"), Value(0)));
    const TypeInfo* wheeled = Registry::instance().find("RgWheeled");
    ASSERT_NE(wheeled, nullptr);
    EXPECT_EQ(wheeled->create, nullptr) << "an abstract type cannot be made on its own";
    // Lookup by C++ type and by registered name must end at the same TypeInfo object, not at two
    // equal ones.
    EXPECT_EQ(&Registry::typeOf<RgAbstract>(), wheeled);
}

TEST_F(RegistryTest, OperationsConvertArgumentsAndCheckTheirCount) {
    const OperationInfo* greet = type_->operation("Greet");
    ASSERT_NE(greet, nullptr);
    EXPECT_EQ(greet->arity, 2u);
    greet->call(*v_, {Value("ab"), Value(2)});
    EXPECT_EQ(v_->lastGreeting, "abab");
    EXPECT_THROW(greet->call(*v_, {Value("ab")}), ValueError);
    // The count is right here, but a number is not accepted as the text for who.
    EXPECT_THROW(greet->call(*v_, {Value(1), Value(2)}), ValueError);
    EXPECT_TRUE(valuesEqual(type_->operation("Twice")->call(*v_, {Value(21)}), Value(42)));
    // Reset belongs to RgBase and takes nothing, so this covers both an inherited operation and an
    // empty argument list.
    type_->operation("Reset")->call(*v_, {});
    EXPECT_EQ(v_->baseValue, 0);
}

TEST_F(RegistryTest, ComponentReferencesAcceptTheObjectOrAnotherComponentOfIt) {
    SceneObject& o = engine_.scene().createObject("Other");
    auto* base = o.addComponent<RgBase>();
    Ref<RgBase> out;
    // An object stands for its component of the wanted type. The returned text is empty on success
    // and the reference is written to the second argument.
    EXPECT_EQ(FieldTraits<Ref<RgBase>>::from(Value(Ref<SceneObject>(&o)), out), "");
    EXPECT_EQ(out.get(), base);
    EXPECT_EQ(FieldTraits<Ref<RgBase>>::from(Value(Ref<Component>(v_)), out), "")
        << "a derived type fits";
    EXPECT_EQ(out.get(), v_);
    Ref<RgVehicle> vehicle;
    // "Other" holds just an RgBase, which does not fit where the derived RgVehicle is wanted.
    EXPECT_NE(FieldTraits<Ref<RgVehicle>>::from(Value(Ref<SceneObject>(&o)), vehicle), "");
    // An empty value is not an error: it gives a null reference.
    EXPECT_EQ(FieldTraits<Ref<RgVehicle>>::from(Value(), vehicle), "");
    EXPECT_EQ(vehicle.get(), nullptr);
}

TEST_F(RegistryTest, ValuesCompareAsChecksSeeThem) {
    SceneObject& o = engine_.scene().createObject("Stop");
    SceneObject& dead = engine_.scene().createObject("Gone");
    // The reference is taken while the object lives and the object is destroyed afterwards, so the
    // value holds a reference that has gone dead rather than one that was null from the start.
    const Value deadRef{Ref<SceneObject>(&dead)};
    engine_.scene().destroy(dead);
    const Value gear(EnumValue{1, "Drive"});
    struct Case {
        const char* what;
        Value a, b;
        bool equal;
    };
    // Two rows guard the precision rules. 0.1f widened to double is about 0.1000000015, yet must
    // equal 0.1, while 16777217 is 2^24 + 1, which a float would round to 16777216, so whole
    // numbers must not be compared as floats.
    const std::vector<Case> cases = {
        {"enum by name", gear, Value("Drive"), true},
        {"enum by number", gear, Value(1), true},
        {"enum by other name", gear, Value("Park"), false},
        {"text reading as a number", Value("120"), Value(120), true},
        {"text reading as a decimal", Value(2.5), Value("2.5"), true},
        {"text not a number", Value("12a"), Value(12), false},
        {"float field and decimal", Value(0.1f), Value(0.1), true},
        {"whole numbers exactly", Value(int64_t(16777217)), Value(16777216.0), false},
        {"int and double", Value(3), Value(3.0), true},
        {"bools", Value(true), Value(true), true},
        {"bool is no number", Value(true), Value(1), false},
        {"vectors of floats", Value(std::vector<double>{0.1f, 2}),
         Value(std::vector<double>{0.1, 2}), true},
        {"vectors of other sizes", Value(std::vector<double>{1, 2}),
         Value(std::vector<double>{1, 2, 0}), false},
        {"object by name", Value(Ref<SceneObject>(&o)), Value("Stop"), true},
        {"object and its component", Value(Ref<SceneObject>(&v_->gameObject())),
         Value(Ref<Component>(v_)), true},
        {"different objects", Value(Ref<SceneObject>(&o)), Value(Ref<Component>(v_)), false},
        {"destroyed reference is none", deadRef, Value(), true},
        {"live reference is not none", Value(Ref<SceneObject>(&o)), Value(), false},
        {"none and none", Value(), Value(), true},
        {"texts", Value("a"), Value("a"), true},
        {"lists", Value(ValueList{Value(1), Value("x")}), Value(ValueList{Value(1.0), Value("x")}),
         true},
    };
    // Both orders are tried because the two sides often hold different kinds, and equality must
    // not depend on which comes first.
    for (const Case& c : cases) {
        EXPECT_EQ(valuesEqual(c.a, c.b), c.equal) << c.what;
        EXPECT_EQ(valuesEqual(c.b, c.a), c.equal) << c.what << " (swapped)";
    }
}

}  // namespace
}  // namespace busline
