namespace VelkDecompose
{
    /// <summary>The kind of a card, as the library recognises it by the card's type letter.</summary>
    public enum CardKind
    {
        /// <summary>Resident identity card (no type letter).</summary>
        ResidentId = 1,

        /// <summary>Residence permit, type letter "J".</summary>
        ResidencePermit = 2,

        /// <summary>Permanent residence card, first layout, type letter "I".</summary>
        PermanentResidence = 3,

        /// <summary>Permanent residence card, second layout, type letter "Y".</summary>
        PermanentResidenceV2 = 4,
    }

    /// <summary>What <see cref="CardReader.Read"/> reads from the card.</summary>
    public enum ReadMode
    {
        /// <summary>Text and photo (the library's mode 0).</summary>
        TextAndPhoto = 0,

        /// <summary>Text, photo and fingerprint data (the library's mode 1).</summary>
        WithFingerprint = 1,
    }
}
