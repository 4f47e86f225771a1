using System;

namespace VelkDecompose
{
    /// <summary>The step of working with a card that failed.</summary>
    public enum VelkStep
    {
        /// <summary>Decoding a text block (<see cref="VelkLibrary.Decode"/>).</summary>
        Decode,

        /// <summary>Opening the reader's port.</summary>
        OpenPort,

        /// <summary>Finding and selecting the card.</summary>
        FindCard,

        /// <summary>Reading the card: reader, text decoding or photo decoder.</summary>
        ReadCard,

        /// <summary>Closing the reader's port.</summary>
        ClosePort,

        /// <summary>Reading the port's baud rate.</summary>
        GetBaudRate,

        /// <summary>Changing the port's baud rate.</summary>
        SetBaudRate,

        /// <summary>Reading the identity of the reader's security module.</summary>
        GetSamId,

        /// <summary>Asking the card core about a card: its dates, checks, validity or JSON.</summary>
        CardCore,
    }

    /// <summary>
    /// A call into the library or the reader that did not succeed: the status
    /// it returned, what that status means and the step that failed.
    /// </summary>
    public class VelkException : Exception
    {
        /// <summary>Creates the exception for <paramref name="status"/> returned at <paramref name="step"/>.</summary>
        /// <param name="status">The status returned.</param>
        /// <param name="step">The step that failed.</param>
        /// <param name="port">The reader's port, named in the message of <see cref="VelkStep.OpenPort"/>.</param>
        public VelkException(int status, VelkStep step, int port = 0)
            : this(status, step, port, VelkStatus.LoadedMeaningOf(status))
        {
        }

        // An exception the application makes before any library is loaded
        // names only its status: an exception does not load a library to word itself.
        private VelkException(int status, VelkStep step, int port, string meaning)
            : base(MessageOf(status, step, port, meaning))
        {
            Status = status;
            Step = step;
            Meaning = meaning ?? "status " + status;
        }

        /// <summary>The status returned: one of <see cref="VelkStatus"/>, or the reader's own value.</summary>
        public int Status { get; private set; }

        /// <summary>The step that failed.</summary>
        public VelkStep Step { get; private set; }

        /// <summary>
        /// What the status means, in the same words as the velk-read and velk-decode tools;
        /// "status N" for an exception made before any library was loaded.
        /// </summary>
        public string Meaning { get; private set; }

        internal static void ThrowUnlessOk(int status, VelkStep step, int port)
        {
            if (status != VelkStatus.Ok)
                throw new VelkException(status, step, port);
        }

        // The tools' wording: "opening port 1001 failed: status 1 (port number
        // not served by the reader)".
        private static string MessageOf(int status, VelkStep step, int port, string meaning)
        {
            return DoingWhat(step, port) + " failed: status " + status + (meaning == null ? "" : " (" + meaning + ")");
        }

        private static string DoingWhat(VelkStep step, int port)
        {
            switch (step)
            {
                case VelkStep.Decode:
                    return "decoding the text block";
                case VelkStep.OpenPort:
                    return "opening port " + port;
                case VelkStep.FindCard:
                    return "finding the card";
                case VelkStep.ReadCard:
                    return "reading the card";
                case VelkStep.ClosePort:
                    return "closing the port";
                case VelkStep.GetBaudRate:
                    return "reading the baud rate";
                case VelkStep.SetBaudRate:
                    return "setting the baud rate";
                case VelkStep.GetSamId:
                    return "reading the security module's identity";
                case VelkStep.CardCore:
                    return "asking the card core";
            }
            return step.ToString();
        }
    }
}
